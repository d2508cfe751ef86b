# template_fuzz: libFuzzer target of the button template splitter (clang
# only). template_fuzz_smoke runs it briefly over tests/fuzz/corpus/template;
# a long run:
#   build-fuzz/tests/fuzz/template_fuzz -max_total_time=300 NEW_DIR tests/fuzz/corpus/template
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(STATUS "template_fuzz skipped: libFuzzer needs clang (CC=clang CXX=clang++)")
  return()
endif()

add_executable(template_fuzz ${CMAKE_CURRENT_LIST_DIR}/template_fuzz.cpp)
target_include_directories(template_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(template_fuzz PRIVATE kbuttons)
target_compile_options(template_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(template_fuzz PRIVATE -fsanitize=fuzzer)

add_test(NAME template_fuzz_smoke
  COMMAND sh -c "rm -rf template_fuzz_work && mkdir template_fuzz_work && \"$1\" -runs=20000 -max_len=4096 -timeout=20 template_fuzz_work \"$2\""
          sh $<TARGET_FILE:template_fuzz> ${CMAKE_CURRENT_LIST_DIR}/corpus/template)
set_tests_properties(template_fuzz_smoke PROPERTIES LABELS "fuzz" TIMEOUT 120)
