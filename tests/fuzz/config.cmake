# Configuration reader fuzz target and its ctest smoke run over the seed
# corpus (new inputs go to the build folder, never into the source tree).
add_executable(config_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/config_fuzz.cpp)
target_link_libraries(config_fuzz PRIVATE kconfig)
target_compile_options(config_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(config_fuzz PRIVATE -fsanitize=fuzzer)
target_compile_definitions(config_fuzz PRIVATE
  KESTRUM_FUZZ_KEY="${CMAKE_SOURCE_DIR}/tests/config/fixtures/key_a.pem")

set(KESTRUM_CONFIG_FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/corpus-config)
file(MAKE_DIRECTORY ${KESTRUM_CONFIG_FUZZ_WORK})
add_test(NAME config_fuzz_smoke
  COMMAND config_fuzz -runs=20000 -seed=1 -max_len=8192
          ${KESTRUM_CONFIG_FUZZ_WORK} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/config)
set_tests_properties(config_fuzz_smoke PROPERTIES LABELS "fuzz" TIMEOUT 300)
