# GUI tests of the SFTP explorer against a throw-away OpenSSH server of its
# own (tests/servers/sshd.sh, root only; without root the cases skip) on
# 127.0.0.1 at KESTRUM_TEST_PORT_BASE+70. Its state folder, and so its test
# users, belong to this suite alone: the SFTP engine tests kill their user's
# server processes, which must not reach these cases.
if(NOT TARGET kestrum)
  return()
endif()

set(KESTRUM_EXPLORERGUI_STATE ${CMAKE_BINARY_DIR}/tests/gui/explorer-sshd-state)
set(KESTRUM_EXPLORERGUI_SCRIPT ${CMAKE_SOURCE_DIR}/tests/servers/sshd.sh)
math(EXPR EXPLORERGUI_PORT "${KESTRUM_TEST_PORT_BASE} + 70")

kdriver_program(explorer_gui_test console explorer_gui_test.cpp winelibTestMain.cpp)
target_link_libraries(explorer_gui_test PRIVATE GTest::gtest)
add_dependencies(explorer_gui_test kestrum)
# The test plug-in's Local session is the other tab of a transfer's case.
set(explorergui_plugins)
if(TARGET testplugins)
  add_dependencies(explorer_gui_test testplugins)
  set(explorergui_plugins KESTRUM_TEST_PLUGINS=${KESTRUM_TEST_PLUGIN_DIR})
endif()

add_test(NAME explorer_gui_server_start COMMAND
  ${KESTRUM_EXPLORERGUI_SCRIPT} start ${KESTRUM_EXPLORERGUI_STATE} ${EXPLORERGUI_PORT})
add_test(NAME explorer_gui_server_stop COMMAND
  ${KESTRUM_EXPLORERGUI_SCRIPT} stop ${KESTRUM_EXPLORERGUI_STATE} ${EXPLORERGUI_PORT})
set_tests_properties(explorer_gui_server_start PROPERTIES FIXTURES_SETUP sshd_explorer_gui LABELS gui)
set_tests_properties(explorer_gui_server_stop PROPERTIES FIXTURES_CLEANUP sshd_explorer_gui LABELS gui)

kestrum_gui_cases(PREFIX explorergui PROGRAM explorer_gui_test SOURCE explorer_gui_test.cpp
                  ENVIRONMENT KESTRUM_SSH_STATE=${KESTRUM_EXPLORERGUI_STATE} KESTRUM_SSH_PORT=${EXPLORERGUI_PORT}
                              ${explorergui_plugins}
                  FIXTURES sshd_explorer_gui)
