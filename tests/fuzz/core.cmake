# The terminal core's libFuzzer targets (clang only), both reading the seed
# corpus in tests/fuzz/corpus/vt: vt_fuzz on small screens (fast, for long
# campaigns) and vt_sizes_fuzz with sizes as given and the screen rendered.
# The core library is built with coverage instrumentation for them, less the
# per-slot loops listed in coverage-ignore.txt. Each has a short smoke run
# over the seeds; campaigns: scripts/fuzz.sh.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(STATUS "vt_fuzz skipped: libFuzzer needs clang (CC=clang CXX=clang++)")
  return()
endif()

set(KESTRUM_VT_FUZZ_IGNORE -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/coverage-ignore.txt)
target_compile_options(kcore PRIVATE -fsanitize=fuzzer-no-link ${KESTRUM_VT_FUZZ_IGNORE})
foreach(target vt_fuzz vt_sizes_fuzz)
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE kcore)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${KESTRUM_VT_FUZZ_IGNORE})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()

# New inputs go to a scratch folder in the build tree, never into the sources.
add_test(NAME vt_fuzz_smoke
  COMMAND sh -c "rm -rf vt_fuzz_work && mkdir vt_fuzz_work && \"$1\" -runs=20000 -max_len=8192 -timeout=20 vt_fuzz_work \"$2\""
          sh $<TARGET_FILE:vt_fuzz> ${CMAKE_CURRENT_LIST_DIR}/corpus/vt)
add_test(NAME vt_sizes_fuzz_smoke
  COMMAND sh -c "rm -rf vt_sizes_fuzz_work && mkdir vt_sizes_fuzz_work && \"$1\" -runs=500 -max_len=8192 -timeout=20 vt_sizes_fuzz_work \"$2\""
          sh $<TARGET_FILE:vt_sizes_fuzz> ${CMAKE_CURRENT_LIST_DIR}/corpus/vt)
set_tests_properties(vt_fuzz_smoke vt_sizes_fuzz_smoke PROPERTIES LABELS "fuzz" TIMEOUT 300)
