# SSH2 benchmark: shell-channel receive throughput and key round trip of the
# SSH2 worker against the OpenSSH client, on one throw-away sshd started for
# the run (tests/servers/sshd.sh on 127.0.0.1 at KESTRUM_TEST_PORT_BASE+5; root only). A benchmark,
# not a test: it prints figures and is never registered in ctest.
if(NOT TARGET kengine)
  return()
endif()

add_executable(ssh_bench ssh_bench.cpp vtcorpus.cpp)
target_include_directories(ssh_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(ssh_bench PRIVATE kengine Threads::Threads)
math(EXPR SSH_BENCH_PORT "${KESTRUM_TEST_PORT_BASE} + 5")
target_compile_definitions(ssh_bench PRIVATE KESTRUM_BENCH_SSH_PORT=${SSH_BENCH_PORT}
  KESTRUM_BENCH_SSH_STATE="${CMAKE_CURRENT_BINARY_DIR}/ssh-state"
  KESTRUM_SSHD_SCRIPT="${CMAKE_SOURCE_DIR}/tests/servers/sshd.sh")
