# What a user feels of the window, beside Debian's xterm on the same Xvfb
# display in the same run (feel_bench.cpp, xfeel.cpp). Each runs in a copy
# of the suite's template prefix on its own Xvfb display (the first free
# one in :95..:99) and prints its table:
#   bench_feel_memory   RSS with 1, 20 and 100 Local tabs
#   bench_feel_startup  (shell.cmake) start-up beside Wine's notepad
#   bench_feel_flood    64 MB over SSH2 to the screen, against xterm (root:
#                       sshd on 127.0.0.1 at KESTRUM_TEST_PORT_BASE+73)
#   bench_feel_keys     key press to pixels over SSH2, against xterm (root)
if(NOT TARGET kestrum OR NOT TARGET kdriver_lib)
  return()
endif()
find_package(X11)
if(NOT X11_FOUND OR NOT X11_Xtst_FOUND)
  message(STATUS "bench_feel_*: no libX11/libXtst headers (scripts/deps.sh installs libxtst-dev)")
  return()
endif()

add_executable(feel_corpus feel_corpus.cpp vtcorpus.cpp)
target_include_directories(feel_corpus PRIVATE ${CMAKE_SOURCE_DIR})

add_executable(xfeel xfeel.cpp)
target_link_libraries(xfeel PRIVATE X11::X11 X11::Xtst)

add_executable(feel_bench feel_bench.cpp)
winelib_target(feel_bench console)
set_target_properties(feel_bench PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_link_libraries(feel_bench PRIVATE kdriver_lib ${KESTRUM_WIN32_LIBS})
add_dependencies(feel_bench kestrum feel_corpus xfeel)
if(TARGET testplugins)
  add_dependencies(feel_bench testplugins)
endif()
math(EXPR FEEL_BENCH_PORT "${KESTRUM_TEST_PORT_BASE} + 73")
target_compile_definitions(feel_bench PRIVATE KESTRUM_BENCH_FEEL_PORT=${FEEL_BENCH_PORT}
  KESTRUM_BENCH_FEEL_STATE="${CMAKE_CURRENT_BINARY_DIR}/feel-state"
  KESTRUM_SSHD_SCRIPT="${CMAKE_SOURCE_DIR}/tests/servers/sshd.sh"
  KESTRUM_TEST_PLUGIN_FOLDER="${KESTRUM_TEST_PLUGIN_DIR}"
  KESTRUM_XFEEL="$<TARGET_FILE:xfeel>"
  KESTRUM_FEEL_CORPUS="$<TARGET_FILE:feel_corpus>")

set(env ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh)
set(template ${CMAKE_BINARY_DIR}/wine/template)
foreach(part memory flood keys)
  set(state ${CMAKE_CURRENT_BINARY_DIR}/feel-${part}-xvfb.state)
  add_custom_target(bench_feel_${part}
    COMMAND sh ${env} template ${template}
    COMMAND sh ${env} xvfb-start ${state} 95 99
    COMMAND ${CMAKE_COMMAND} -E env KESTRUM_EXE=$<TARGET_FILE:kestrum>
            sh ${env} run ${template} ${state} -- $<TARGET_FILE:feel_bench> --only=${part} $ENV{BENCH_FEEL_ARGS}
            || (sh ${env} xvfb-stop ${state} && false)
    COMMAND sh ${env} xvfb-stop ${state}
    DEPENDS feel_bench kestrum
    USES_TERMINAL)
endforeach()
