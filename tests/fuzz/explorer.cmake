# listing_fuzz: the explorer's listing parse and remote-name mapping (clang
# only), built from their plain sources. listing_fuzz_smoke replays the seed
# corpus briefly; a long run:
#   build-fuzz/tests/fuzz/listing_fuzz -max_total_time=300 NEW_DIR tests/fuzz/corpus/listing
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  return()
endif()

add_executable(listing_fuzz ${CMAKE_CURRENT_LIST_DIR}/listing_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/explorer/RemoteEntry.cpp ${CMAKE_SOURCE_DIR}/explorer/TransferNames.cpp
  ${CMAKE_SOURCE_DIR}/explorer/RemoteText.cpp)
target_include_directories(listing_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(listing_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(listing_fuzz PRIVATE -fsanitize=fuzzer)

add_test(NAME listing_fuzz_smoke
  COMMAND sh -c "rm -rf listing_fuzz_work && mkdir listing_fuzz_work && \"$1\" -runs=20000 -seed=1 -max_len=4096 -timeout=20 listing_fuzz_work \"$2\""
          sh $<TARGET_FILE:listing_fuzz> ${CMAKE_CURRENT_LIST_DIR}/corpus/listing)
set_tests_properties(listing_fuzz_smoke PROPERTIES LABELS "fuzz" TIMEOUT 300)
