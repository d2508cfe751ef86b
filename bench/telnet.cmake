# Telnet benchmark: receive throughput of the Telnet worker against
# `plink -telnet` (putty-tools) from the same socat peer on 127.0.0.1 at
# KESTRUM_TEST_PORT_BASE+27. Prints figures; never registered in ctest.
if(NOT TARGET kengine)
  return()
endif()

add_executable(telnet_bench telnet_bench.cpp vtcorpus.cpp)
target_include_directories(telnet_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(telnet_bench PRIVATE kengine Threads::Threads)
math(EXPR TELNET_BENCH_PORT "${KESTRUM_TEST_PORT_BASE} + 27")
target_compile_definitions(telnet_bench PRIVATE KESTRUM_BENCH_TELNET_PORT=${TELNET_BENCH_PORT})
