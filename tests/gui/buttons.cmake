# Tests of the button bar in the real program, with the test plug-in
# (plugins/test) for a Local session and message 4024. One ctest test per
# case, each in its own prefix copy, one at a time on the suite's display.
if(NOT TARGET kestrum OR NOT TARGET testplugins)
  return()
endif()

kdriver_program(buttons_gui_test console buttons_gui_test.cpp winelibTestMain.cpp)
target_link_libraries(buttons_gui_test PRIVATE GTest::gtest PkgConfig::GUI_PUGIXML)
add_dependencies(buttons_gui_test kestrum testplugins)
set(KESTRUM_BUTTONS_GUI_CASES
  AButtonTypesWhatItsTemplateProducesIntoTheActiveSession
  ButtonDesignRunsTheScriptAndAsksThroughTheScriptDialog
  CategoriesAndButtonsAreEditedAndWrittenBackAtExit)
foreach(case ${KESTRUM_BUTTONS_GUI_CASES})
  add_test(NAME buttons.${case}
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/run-gui-test.sh ${KESTRUM_WINE_TEMPLATE}
                   ${KESTRUM_XVFB_STATE} ${CMAKE_CURRENT_BINARY_DIR}/shots/${case}
                   $<TARGET_FILE:kestrum> $<TARGET_FILE:buttons_gui_test> KestrumButtons.${case})
  set_tests_properties(buttons.${case} PROPERTIES LABELS gui TIMEOUT 180
                       ENVIRONMENT "KESTRUM_TEST_PLUGINS=${KESTRUM_TEST_PLUGIN_DIR}"
                       FIXTURES_REQUIRED "wine_template;gui_display" RESOURCE_LOCK gui_display)
endforeach()
