# Shell start-up benchmark: from starting kestrum.exe to its visible main
# window, cold and warm, in a private Wine prefix on a private Xvfb display
# (cmake --build <dir> --target bench_startup). Prints figures only.
if(TARGET kestrum)
  add_custom_target(bench_startup
    COMMAND sh ${CMAKE_SOURCE_DIR}/shell/tests/run_under_wine.sh ${CMAKE_CURRENT_BINARY_DIR}/startup-prefix
            sh ${CMAKE_CURRENT_SOURCE_DIR}/shell_startup.sh $<TARGET_FILE:kestrum> 7
    DEPENDS kestrum
    USES_TERMINAL
    VERBATIM)
endif()
