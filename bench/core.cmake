# Terminal-core benchmark: the escape interpreter and screen buffer against
# libvterm on the same generated corpora (vtbench; --quick for a smoke run).
# A benchmark, not a test: it prints figures and is never registered in ctest.
pkg_check_modules(VTERM IMPORTED_TARGET vterm)
if(NOT TARGET kcore OR NOT VTERM_FOUND)
  message(STATUS "vtbench skipped: needs the kcore library and libvterm-dev")
  return()
endif()

add_executable(vtbench vtbench.cpp vtcorpus.cpp)
target_include_directories(vtbench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(vtbench PRIVATE kcore kconfig PkgConfig::VTERM Threads::Threads)
