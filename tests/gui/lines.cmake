# GUI tests of Telnet and serial sessions. Telnet: busybox telnetd from
# tests/servers/telnetd.sh (root only; without root the case skips) on
# 127.0.0.1 at KESTRUM_TEST_PORT_BASE+26 (+28 for its inetutils server),
# with a state folder of its own. Serial: one socat pty pair kept for the
# suite by the fixture; the case links its near end as com14.
if(NOT TARGET kestrum)
  return()
endif()

set(KESTRUM_LINESGUI_STATE ${CMAKE_CURRENT_BINARY_DIR}/telnetd-state)
set(KESTRUM_LINESGUI_PAIRS ${CMAKE_CURRENT_BINARY_DIR}/serial-lines)
math(EXPR LINESGUI_TELNET_PORT "${KESTRUM_TEST_PORT_BASE} + 26")
math(EXPR LINESGUI_TTYPE_PORT "${KESTRUM_TEST_PORT_BASE} + 28")

kdriver_program(lines_gui_test console lines_gui_test.cpp winelibTestMain.cpp)
target_link_libraries(lines_gui_test PRIVATE GTest::gtest)
add_dependencies(lines_gui_test kestrum)

# The pair's socat is stopped by its pid file only while that pid is still a
# socat: the pair ends when a test closes its far end, and pids come round
# again within minutes on a busy machine.
set(PAIR_PID ${KESTRUM_LINESGUI_PAIRS}/com14.pid)
add_test(NAME lines_gui_start COMMAND sh -c
  "'${CMAKE_SOURCE_DIR}/tests/servers/telnetd.sh' start '${KESTRUM_LINESGUI_STATE}' ${LINESGUI_TELNET_PORT} ${LINESGUI_TTYPE_PORT} && \
mkdir -p '${KESTRUM_LINESGUI_PAIRS}' && \
{ [ \"$(cat /proc/$(cat '${PAIR_PID}' 2>/dev/null)/comm 2>/dev/null)\" != socat ] || kill $(cat '${PAIR_PID}') 2>/dev/null || true; } && rm -f '${KESTRUM_LINESGUI_PAIRS}'/com14-* && \
{ socat pty,raw,echo=0,link='${KESTRUM_LINESGUI_PAIRS}/com14-near' pty,raw,echo=0,link='${KESTRUM_LINESGUI_PAIRS}/com14-far' \
</dev/null >/dev/null 2>&1 & echo $! >'${PAIR_PID}'; } && \
i=0; until [ -e '${KESTRUM_LINESGUI_PAIRS}/com14-far' ] || [ $i -ge 600 ]; do sleep 0.05; i=$((i+1)); done; \
[ -e '${KESTRUM_LINESGUI_PAIRS}/com14-far' ]")
add_test(NAME lines_gui_stop COMMAND sh -c
  "'${CMAKE_SOURCE_DIR}/tests/servers/telnetd.sh' stop '${KESTRUM_LINESGUI_STATE}'; \
[ \"$(cat /proc/$(cat '${PAIR_PID}' 2>/dev/null)/comm 2>/dev/null)\" = socat ] && kill $(cat '${PAIR_PID}') 2>/dev/null; \
rm -f '${PAIR_PID}'; exit 0")
set_tests_properties(lines_gui_start PROPERTIES FIXTURES_SETUP lines_gui LABELS gui)
set_tests_properties(lines_gui_stop PROPERTIES FIXTURES_CLEANUP lines_gui LABELS gui)

kestrum_gui_cases(PREFIX linesgui PROGRAM lines_gui_test SOURCE lines_gui_test.cpp
                  ENVIRONMENT KESTRUM_TELNET_STATE=${KESTRUM_LINESGUI_STATE}
                              KESTRUM_TELNET_PORT=${LINESGUI_TELNET_PORT}
                              KESTRUM_TELNET_TTYPE_PORT=${LINESGUI_TTYPE_PORT}
                              KESTRUM_SERIAL_DIR=${KESTRUM_LINESGUI_PAIRS}
                  FIXTURES lines_gui)
