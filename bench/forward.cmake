# SSH2 forward benchmark: a local forward of the SSH2 worker beside
# `ssh -N -L`, on one throw-away sshd of the "forwards" profile started for
# the run (tests/servers/sshd.sh on 127.0.0.1 at KESTRUM_TEST_PORT_BASE+67;
# root only). A benchmark, not a test: it prints figures and is never
# registered in ctest.
if(NOT TARGET kengine)
  return()
endif()

add_executable(forward_bench forward_bench.cpp)
target_include_directories(forward_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(forward_bench PRIVATE kengine Threads::Threads)
math(EXPR FORWARD_BENCH_PORT "${KESTRUM_TEST_PORT_BASE} + 67")
target_compile_definitions(forward_bench PRIVATE KESTRUM_BENCH_FORWARD_PORT=${FORWARD_BENCH_PORT}
  KESTRUM_BENCH_FORWARD_STATE="${CMAKE_CURRENT_BINARY_DIR}/forward-state"
  KESTRUM_SSHD_SCRIPT="${CMAKE_SOURCE_DIR}/tests/servers/sshd.sh")
