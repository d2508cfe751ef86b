# Tests of the terminal pane (view/). terminal_test runs in-process: a real
# terminal window with a Local session inside a plain host window, driven
# directly (drawing, keys, mouse, clipboard, paste, search, session log).
# terminal_gui_test drives the real program, where the test plug-in
# (plugins/test) opens the Local session in a tab. One ctest test per case,
# each in its own prefix copy, one at a time on the suite's display.
if(NOT TARGET kview OR NOT TARGET kestrum)
  return()
endif()

kdriver_program(terminal_test console terminal_test.cpp winelibTestMain.cpp)
winelib_resources(terminal_test ${CMAKE_SOURCE_DIR}/res/kestrum.rc)
target_link_libraries(terminal_test PRIVATE kview GTest::gtest)
kestrum_gui_cases(PREFIX view PROGRAM terminal_test SOURCE terminal_test.cpp)

if(NOT TARGET testplugins)
  return()
endif()
kdriver_program(terminal_gui_test console terminal_gui_test.cpp winelibTestMain.cpp)
target_link_libraries(terminal_gui_test PRIVATE GTest::gtest)
add_dependencies(terminal_gui_test kestrum testplugins)
kestrum_gui_cases(PREFIX terminal PROGRAM terminal_gui_test SOURCE terminal_gui_test.cpp
                  ENVIRONMENT KESTRUM_TEST_PLUGINS=${KESTRUM_TEST_PLUGIN_DIR})
# The About dialog's version line is checked against the built version.
target_compile_definitions(terminal_gui_test PRIVATE "KESTRUM_VERSION_TEXT=\"${PROJECT_VERSION}\"")
