# Shell start-up benchmark: from starting kestrum.exe to its visible main
# window, cold and warm (cmake --build <dir> --target bench_startup). Runs in
# a copy of the suite's template prefix on its own Xvfb display (the first
# free one in :95..:99). Prints figures only.
if(TARGET kestrum)
  set(env ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh)
  set(template ${CMAKE_BINARY_DIR}/wine/template)
  set(state ${CMAKE_CURRENT_BINARY_DIR}/startup-xvfb.state)
  add_custom_target(bench_startup
    COMMAND sh ${env} template ${template}
    COMMAND sh ${env} xvfb-start ${state} 95 99
    COMMAND sh ${env} run ${template} ${state} -- sh ${CMAKE_CURRENT_SOURCE_DIR}/shell_startup.sh $<TARGET_FILE:kestrum> 7
            || (sh ${env} xvfb-stop ${state} && false)
    COMMAND sh ${env} xvfb-stop ${state}
    DEPENDS kestrum
    USES_TERMINAL)
  # The same with 10,000 saved sessions in 500 groups against an empty
  # configuration (bench_sessions_startup).
  set(sessions_state ${CMAKE_CURRENT_BINARY_DIR}/sessions-xvfb.state)
  add_custom_target(bench_sessions_startup
    COMMAND sh ${env} template ${template}
    COMMAND sh ${env} xvfb-start ${sessions_state} 95 99
    COMMAND sh ${env} run ${template} ${sessions_state} -- sh ${CMAKE_CURRENT_SOURCE_DIR}/sessions_startup.sh $<TARGET_FILE:kestrum> 7
            || (sh ${env} xvfb-stop ${sessions_state} && false)
    COMMAND sh ${env} xvfb-stop ${sessions_state}
    DEPENDS kestrum
    USES_TERMINAL)
endif()
