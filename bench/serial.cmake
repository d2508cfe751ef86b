# Serial benchmark: the serial worker receiving a 921600-baud stream through
# a socat pty pair linked as com15 of a copy of the suite's template prefix
# (cmake --build <dir> --target bench_serial). Prints figures only.
if(NOT TARGET kserial)
  return()
endif()

add_executable(serial_bench serial_bench.cpp ${CMAKE_SOURCE_DIR}/ui/Win32ThreadStarter.cpp)
winelib_target(serial_bench console)
target_include_directories(serial_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(serial_bench PRIVATE kserial kengine ${KESTRUM_WIN32_LIBS})
set(env ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh)
add_custom_target(bench_serial
  COMMAND sh ${env} template ${CMAKE_BINARY_DIR}/wine/template
  COMMAND sh ${env} run ${CMAKE_BINARY_DIR}/wine/template --
          sh ${CMAKE_SOURCE_DIR}/tests/win/serial-pairs.sh ${CMAKE_CURRENT_BINARY_DIR}/serial-lines 15 --
          $<TARGET_FILE:serial_bench>
  DEPENDS serial_bench
  USES_TERMINAL)
