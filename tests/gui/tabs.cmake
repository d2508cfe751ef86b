# Tests of the tab area and the plug-in host: tab_area_test runs in-process
# (session-view layout, receive-filter checks, system-folder DLL loading);
# tabs_gui_test drives the real program with the test plug-ins
# (plugins/test) from a program folder of its own. One ctest test per case,
# each in its own prefix copy, one at a time on the suite's display.
if(NOT TARGET kestrum OR NOT TARGET testplugins)
  return()
endif()

set(KESTRUM_TABS_ENV
  KESTRUM_TEST_PLUGINS=${KESTRUM_TEST_PLUGIN_DIR}
  KESTRUM_SAMPLE_PLUGIN=${KESTRUM_SAMPLE_PLUGIN})

kdriver_program(tab_area_test console tab_area_test.cpp winelibTestMain.cpp)
target_link_libraries(tab_area_test PRIVATE kshell GTest::gtest)
add_dependencies(tab_area_test testplugins)
add_test(NAME tab_area_test
         COMMAND sh ${KESTRUM_WINE_ENV} run ${KESTRUM_WINE_TEMPLATE} ${KESTRUM_XVFB_STATE} -- $<TARGET_FILE:tab_area_test>)
set_tests_properties(tab_area_test PROPERTIES LABELS gui TIMEOUT 120 ENVIRONMENT "${KESTRUM_TABS_ENV}"
                     FIXTURES_REQUIRED "wine_template;gui_display" RESOURCE_LOCK gui_display)

kdriver_program(tabs_gui_test console tabs_gui_test.cpp winelibTestMain.cpp)
target_link_libraries(tabs_gui_test PRIVATE GTest::gtest)
add_dependencies(tabs_gui_test kestrum testplugins sampleplugin)
kestrum_gui_cases(PREFIX tabs PROGRAM tabs_gui_test SOURCE tabs_gui_test.cpp ENVIRONMENT ${KESTRUM_TABS_ENV})
