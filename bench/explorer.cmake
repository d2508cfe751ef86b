# Explorer benchmark (cmake --build <dir> --target bench_explorer; root):
# the program lists a folder of 50,000 entries from a throw-away sshd on
# 127.0.0.1 at KESTRUM_TEST_PORT_BASE+75; time to the listed folder and the
# GUI thread's longest answer time while it fills; then a download of a
# 256 MB file and the longest answer of the main window and of the explorer
# meanwhile. Runs in a copy of the suite's template prefix on its own Xvfb
# display (the first free one in :95..:99). BENCH_EXPLORER_ARGS=--quick for
# 5,000 entries and 64 MB.
if(NOT TARGET kestrum OR NOT TARGET kdriver_lib)
  return()
endif()

add_executable(explorer_bench explorer_bench.cpp)
winelib_target(explorer_bench console)
set_target_properties(explorer_bench PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_link_libraries(explorer_bench PRIVATE kdriver_lib ${KESTRUM_WIN32_LIBS})
math(EXPR EXPLORER_BENCH_PORT "${KESTRUM_TEST_PORT_BASE} + 75")
target_compile_definitions(explorer_bench PRIVATE KESTRUM_BENCH_EXPLORER_PORT=${EXPLORER_BENCH_PORT}
  KESTRUM_BENCH_EXPLORER_STATE="${CMAKE_CURRENT_BINARY_DIR}/explorer-state"
  KESTRUM_SSHD_SCRIPT="${CMAKE_SOURCE_DIR}/tests/servers/sshd.sh")

set(env ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh)
set(template ${CMAKE_BINARY_DIR}/wine/template)
set(state ${CMAKE_CURRENT_BINARY_DIR}/explorer-xvfb.state)
add_custom_target(bench_explorer
  COMMAND sh ${env} template ${template}
  COMMAND sh ${env} xvfb-start ${state} 95 99
  COMMAND ${CMAKE_COMMAND} -E env KESTRUM_EXE=$<TARGET_FILE:kestrum>
          sh ${env} run ${template} ${state} -- $<TARGET_FILE:explorer_bench> $ENV{BENCH_EXPLORER_ARGS}
          || (sh ${env} xvfb-stop ${state} && false)
  COMMAND sh ${env} xvfb-stop ${state}
  DEPENDS explorer_bench kestrum
  USES_TERMINAL)
