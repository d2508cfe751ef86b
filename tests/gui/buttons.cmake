# Tests of the button bar in the real program, with the test plug-in
# (plugins/test) for a Local session and message 4024. One ctest test per
# case (guiCases.cmake), each in its own prefix copy.
if(NOT TARGET kestrum OR NOT TARGET testplugins)
  return()
endif()

kdriver_program(buttons_gui_test console buttons_gui_test.cpp winelibTestMain.cpp)
target_link_libraries(buttons_gui_test PRIVATE GTest::gtest PkgConfig::GUI_PUGIXML)
add_dependencies(buttons_gui_test kestrum testplugins)
kestrum_gui_cases(PREFIX buttons PROGRAM buttons_gui_test SOURCE buttons_gui_test.cpp
                  ENVIRONMENT KESTRUM_TEST_PLUGINS=${KESTRUM_TEST_PLUGIN_DIR})
