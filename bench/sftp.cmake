# SFTP benchmark: the explorer engine's downloads and uploads against
# OpenSSH's sftp client on one throw-away sshd started for the run
# (tests/servers/sshd.sh on 127.0.0.1 at KESTRUM_TEST_PORT_BASE+35; root
# only). Prints figures; never registered in ctest.
if(NOT TARGET kengine)
  return()
endif()

add_executable(sftp_bench sftp_bench.cpp)
target_include_directories(sftp_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(sftp_bench PRIVATE kengine kexplorerposix Threads::Threads)
math(EXPR SFTP_BENCH_PORT "${KESTRUM_TEST_PORT_BASE} + 35")
target_compile_definitions(sftp_bench PRIVATE KESTRUM_BENCH_SFTP_PORT=${SFTP_BENCH_PORT}
  KESTRUM_BENCH_SFTP_STATE="${CMAKE_CURRENT_BINARY_DIR}/sftp-state"
  KESTRUM_SSHD_SCRIPT="${CMAKE_SOURCE_DIR}/tests/servers/sshd.sh")
