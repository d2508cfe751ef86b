# Shell start-up benchmarks, from starting kestrum.exe to its visible main
# window. Each runs in a copy of the suite's template prefix on its own Xvfb
# display (the first free one in :95..:99) and prints figures only:
#   bench_startup           cold and warm
#   bench_sessions_startup  warm, 10,000 saved sessions in 500 groups against
#                           an empty configuration
#   bench_feel_startup      warm, empty and with the 10,000 sessions, beside
#                           Wine's own notepad, median of 5
if(TARGET kestrum)
  set(env ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh)
  set(template ${CMAKE_BINARY_DIR}/wine/template)
  foreach(bench "bench_startup|startup|shell_startup.sh|7"
                "bench_sessions_startup|sessions|sessions_startup.sh|7"
                "bench_feel_startup|feel-startup|startup_notepad.sh|5")
    string(REPLACE "|" ";" fields "${bench}")
    list(GET fields 0 name)
    list(GET fields 1 tag)
    list(GET fields 2 script)
    list(GET fields 3 runs)
    set(state ${CMAKE_CURRENT_BINARY_DIR}/${tag}-xvfb.state)
    add_custom_target(${name}
      COMMAND sh ${env} template ${template}
      COMMAND sh ${env} xvfb-start ${state} 95 99
      COMMAND sh ${env} run ${template} ${state} -- sh ${CMAKE_CURRENT_SOURCE_DIR}/${script} $<TARGET_FILE:kestrum> ${runs}
              || (sh ${env} xvfb-stop ${state} && false)
      COMMAND sh ${env} xvfb-stop ${state}
      DEPENDS kestrum
      USES_TERMINAL)
  endforeach()
endif()
