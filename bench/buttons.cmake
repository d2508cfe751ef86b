# Button templates (cmake --build <dir> --target template_bench, then run
# <dir>/bench/template_bench): time per run of a 1,000-block template.
# bench_buttons: the GUI thread's longest gap while a button of the real
# bar runs that template, in-process under Wine on its own Xvfb display
# (the first free one in :95..:99).
add_executable(template_bench template_bench.cpp)
target_include_directories(template_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(template_bench PRIVATE kbuttons)

if(NOT TARGET kbuttonbar)
  return()
endif()
add_executable(button_gap_bench button_gap_bench.cpp)
winelib_target(button_gap_bench console)
set_target_properties(button_gap_bench PROPERTIES POSITION_INDEPENDENT_CODE OFF)
winelib_resources(button_gap_bench ${CMAKE_SOURCE_DIR}/res/kestrum.rc)
target_link_libraries(button_gap_bench PRIVATE kbuttonbar)

set(env ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh)
set(template ${CMAKE_BINARY_DIR}/wine/template)
set(state ${CMAKE_CURRENT_BINARY_DIR}/buttons-xvfb.state)
add_custom_target(bench_buttons
  COMMAND sh ${env} template ${template}
  COMMAND sh ${env} xvfb-start ${state} 95 99
  COMMAND sh ${env} run ${template} ${state} -- $<TARGET_FILE:button_gap_bench> $ENV{BENCH_BUTTONS_ARGS}
          || (sh ${env} xvfb-stop ${state} && false)
  COMMAND sh ${env} xvfb-stop ${state}
  DEPENDS button_gap_bench
  USES_TERMINAL)
