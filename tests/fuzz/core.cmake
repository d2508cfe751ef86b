# vt_fuzz: libFuzzer target of the terminal core (clang only). The core
# library is built with coverage instrumentation for it. vt_fuzz_smoke runs
# it briefly over the seed corpus in tests/fuzz/corpus/vt; a long run:
#   build-core-fuzz/tests/fuzz/vt_fuzz -max_len=8192 -max_total_time=300 NEW_DIR tests/fuzz/corpus/vt
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(STATUS "vt_fuzz skipped: libFuzzer needs clang (CC=clang CXX=clang++)")
  return()
endif()

target_compile_options(kcore PRIVATE -fsanitize=fuzzer-no-link)
add_executable(vt_fuzz ${CMAKE_CURRENT_LIST_DIR}/vt_fuzz.cpp)
target_include_directories(vt_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(vt_fuzz PRIVATE kcore)
target_compile_options(vt_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(vt_fuzz PRIVATE -fsanitize=fuzzer)

# New inputs go to a scratch folder in the build tree, never into the sources.
add_test(NAME vt_fuzz_smoke
  COMMAND sh -c "rm -rf vt_fuzz_work && mkdir vt_fuzz_work && \"$1\" -runs=2000 -max_len=8192 -timeout=20 vt_fuzz_work \"$2\""
          sh $<TARGET_FILE:vt_fuzz> ${CMAKE_CURRENT_LIST_DIR}/corpus/vt)
set_tests_properties(vt_fuzz_smoke PROPERTIES LABELS "fuzz" TIMEOUT 120)
