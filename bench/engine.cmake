# Connection-engine benchmark: local-loop throughput through pump,
# interpreter and buffer; enqueue-to-screen latency of an idle worker; and
# the receive path over a socket pair with the classic pump-wait loop against
# the worker loop that waits on queue and socket together. Prints figures;
# never registered in ctest. --quick for a smoke run.
if(NOT TARGET kconnection)
  return()
endif()

add_executable(local_loop_bench local_loop_bench.cpp vtcorpus.cpp)
target_include_directories(local_loop_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(local_loop_bench PRIVATE kconnection Threads::Threads)
