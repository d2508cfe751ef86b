# Telnet receive path fuzz target (the Telnet layer on libtelnet feeding a
# terminal's receive path) and its ctest smoke run over the seed corpus (new
# inputs go to the build folder, never into the source tree). A long run:
#   build-fuzz/tests/fuzz/telnet_fuzz -max_total_time=300 NEW_DIR tests/fuzz/corpus/telnet
pkg_check_modules(TELNET_FUZZ REQUIRED IMPORTED_TARGET libtelnet)
add_executable(telnet_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/telnet_fuzz.cpp
               ${CMAKE_SOURCE_DIR}/net/telnet/TelnetProtocol.cpp)
target_include_directories(telnet_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(telnet_fuzz PRIVATE kconnection PkgConfig::TELNET_FUZZ)
target_compile_options(telnet_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(telnet_fuzz PRIVATE -fsanitize=fuzzer)

set(KESTRUM_TELNET_FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/corpus-telnet)
file(MAKE_DIRECTORY ${KESTRUM_TELNET_FUZZ_WORK})
add_test(NAME telnet_fuzz_smoke
  COMMAND telnet_fuzz -runs=20000 -seed=1 -max_len=4096
          ${KESTRUM_TELNET_FUZZ_WORK} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/telnet)
set_tests_properties(telnet_fuzz_smoke PROPERTIES LABELS "fuzz" TIMEOUT 300)
