# GUI tests of SSH2 sessions against the throw-away OpenSSH server
# (tests/servers/sshd.sh, root only; without root the cases skip): the main
# keys on 127.0.0.1 at KESTRUM_TEST_PORT_BASE+10, other keys on +11 (a host
# whose key changed), keyboard-interactive login on +12.
# The state folder is the one of tests/ssh, so the script's last stop, from
# either suite, is the one that removes the test users. +17 to +19 are
# the test's own fault servers.
if(NOT TARGET kestrum)
  return()
endif()

set(KESTRUM_SSHGUI_STATE ${CMAKE_BINARY_DIR}/tests/ssh/sshd-state)
set(KESTRUM_SSHGUI_SCRIPT ${CMAKE_SOURCE_DIR}/tests/servers/sshd.sh)
math(EXPR SSHGUI_PORT "${KESTRUM_TEST_PORT_BASE} + 10")
math(EXPR SSHGUI_CHANGED_PORT "${KESTRUM_TEST_PORT_BASE} + 11")
math(EXPR SSHGUI_KEYBOARD_PORT "${KESTRUM_TEST_PORT_BASE} + 12")

kdriver_program(ssh_gui_test console ssh_gui_test.cpp winelibTestMain.cpp)
target_link_libraries(ssh_gui_test PRIVATE GTest::gtest)
add_dependencies(ssh_gui_test kestrum)
if(TARGET testplugins)
  add_dependencies(ssh_gui_test testplugins)
endif()

# ssh-keygen's fingerprints of the main keys, for the host-key question, and
# an ECDSA P-384 key, a type the servers do not have.
add_test(NAME ssh_gui_server_start COMMAND sh -c
  "'${KESTRUM_SSHGUI_SCRIPT}' start '${KESTRUM_SSHGUI_STATE}' ${SSHGUI_PORT} && \
'${KESTRUM_SSHGUI_SCRIPT}' start '${KESTRUM_SSHGUI_STATE}' ${SSHGUI_CHANGED_PORT} other && \
'${KESTRUM_SSHGUI_SCRIPT}' start '${KESTRUM_SSHGUI_STATE}' ${SSHGUI_KEYBOARD_PORT} main ed25519,ecdsa,rsa kbd && \
{ [ ! -f '${KESTRUM_SSHGUI_STATE}/port-${SSHGUI_PORT}/known_hosts' ] || \
ssh-keygen -l -f '${KESTRUM_SSHGUI_STATE}/port-${SSHGUI_PORT}/known_hosts' >'${KESTRUM_SSHGUI_STATE}/port-${SSHGUI_PORT}/fingerprints'; } && \
{ [ ! -d '${KESTRUM_SSHGUI_STATE}/port-${SSHGUI_PORT}' ] || [ -f '${KESTRUM_SSHGUI_STATE}/port-${SSHGUI_PORT}/other_type_key' ] || \
ssh-keygen -q -t ecdsa -b 384 -N '' -f '${KESTRUM_SSHGUI_STATE}/port-${SSHGUI_PORT}/other_type_key'; }")
add_test(NAME ssh_gui_server_stop COMMAND sh -c
  "'${KESTRUM_SSHGUI_SCRIPT}' stop '${KESTRUM_SSHGUI_STATE}' ${SSHGUI_KEYBOARD_PORT}; \
'${KESTRUM_SSHGUI_SCRIPT}' stop '${KESTRUM_SSHGUI_STATE}' ${SSHGUI_CHANGED_PORT}; '${KESTRUM_SSHGUI_SCRIPT}' stop '${KESTRUM_SSHGUI_STATE}' ${SSHGUI_PORT}")
set_tests_properties(ssh_gui_server_start PROPERTIES FIXTURES_SETUP sshd_gui LABELS gui)
set_tests_properties(ssh_gui_server_stop PROPERTIES FIXTURES_CLEANUP sshd_gui LABELS gui)

set(KESTRUM_SSHGUI_ENV
  KESTRUM_SSH_STATE=${KESTRUM_SSHGUI_STATE} KESTRUM_SSH_PORT=${SSHGUI_PORT} KESTRUM_SSH_CHANGED_PORT=${SSHGUI_CHANGED_PORT}
  KESTRUM_SSH_KEYBOARD_PORT=${SSHGUI_KEYBOARD_PORT}
  KESTRUM_TEST_PLUGINS=${KESTRUM_TEST_PLUGIN_DIR})
kestrum_gui_cases(PREFIX sshgui PROGRAM ssh_gui_test SOURCE ssh_gui_test.cpp
                  ENVIRONMENT ${KESTRUM_SSHGUI_ENV} FIXTURES sshd_gui)
