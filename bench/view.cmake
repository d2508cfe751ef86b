# Terminal view benchmark (cmake --build <dir> --target bench_view): full-
# screen repaint at 200 x 60 cells, keystroke-to-screen latency in a Local
# session and paste throughput, in-process under Wine. Runs in a copy of the
# suite's template prefix on its own Xvfb display (the first free one in
# :95..:99). Prints figures only; BENCH_VIEW_ARGS=--quick for a smoke run,
# BENCH_VIEW_ARGS=--only=repaint (latency, paste) for one part.
if(NOT TARGET kview OR NOT TARGET kdriver_lib)
  return()
endif()

add_executable(view_bench view_bench.cpp)
winelib_target(view_bench console)
set_target_properties(view_bench PROPERTIES POSITION_INDEPENDENT_CODE OFF)
winelib_resources(view_bench ${CMAKE_SOURCE_DIR}/res/kestrum.rc)
target_link_libraries(view_bench PRIVATE kview kdriver_lib)

set(env ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh)
set(template ${CMAKE_BINARY_DIR}/wine/template)
set(state ${CMAKE_CURRENT_BINARY_DIR}/view-xvfb.state)
add_custom_target(bench_view
  COMMAND sh ${env} template ${template}
  COMMAND sh ${env} xvfb-start ${state} 95 99
  COMMAND sh ${env} run ${template} ${state} -- $<TARGET_FILE:view_bench> $ENV{BENCH_VIEW_ARGS}
          || (sh ${env} xvfb-stop ${state} && false)
  COMMAND sh ${env} xvfb-stop ${state}
  DEPENDS view_bench
  USES_TERMINAL)
