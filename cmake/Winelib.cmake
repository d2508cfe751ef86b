# Helpers for the Win32 half of the tree: selected targets go through wineg++,
# everything else stays plain g++.

set(KESTRUM_WIN32_LIBS user32 gdi32 comctl32 comdlg32 version ws2_32 shell32 shlwapi msimg32 ole32 ntdll)

# Wine's tools: on the PATH, or where Debian keeps them.
find_program(KESTRUM_WINEGXX wineg++ PATHS /usr/lib/wine REQUIRED)
find_program(KESTRUM_WRC wrc PATHS /usr/lib/wine REQUIRED)
# The launcher hands the compile or link to wineg++ (cmake/wine-cxx).
set(KESTRUM_WINE_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/wine-cxx ${KESTRUM_WINEGXX})
set(KESTRUM_VERSION_DEFINES
  -DKESTRUM_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} -DKESTRUM_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  -DKESTRUM_VERSION_PATCH=${PROJECT_VERSION_PATCH} -DKESTRUM_VERSION_TWEAK=${PROJECT_VERSION_TWEAK}
  "-DKESTRUM_VERSION_TEXT=\"${PROJECT_VERSION}\"")

# kind: windows | console
function(winelib_target tgt kind)
  set_target_properties(${tgt} PROPERTIES
    CXX_COMPILER_LAUNCHER "${KESTRUM_WINE_LAUNCHER}"
    CXX_LINKER_LAUNCHER   "${KESTRUM_WINE_LAUNCHER}"
    SUFFIX ".exe"
    # the .exe.so is a shared object: -fPIC (added by wineg++), not CMake's -fPIE
    POSITION_INDEPENDENT_CODE OFF)
  target_compile_definitions(${tgt} PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN)
  target_compile_options(${tgt} PRIVATE -municode)
  target_link_options(${tgt} PRIVATE -m${kind} -municode)
endfunction()

# A Winelib shared object (for g++ code that must be called from Win32 code
# use a plain SHARED library instead).
function(winelib_library tgt)
  set_target_properties(${tgt} PROPERTIES
    CXX_COMPILER_LAUNCHER "${KESTRUM_WINE_LAUNCHER}"
    CXX_LINKER_LAUNCHER   "${KESTRUM_WINE_LAUNCHER}")
  target_compile_definitions(${tgt} PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN)
  target_compile_options(${tgt} PRIVATE -municode)
endfunction()

# wrc -> .res, linked like an object file. wrc cannot open absolute paths
# named inside the .rc, so everything it includes is relative to the .rc folder.
# The project's version reaches the version resource as KESTRUM_VERSION_*.
function(winelib_resources tgt rc)
  get_filename_component(dir ${rc} DIRECTORY)
  get_filename_component(n ${rc} NAME_WE)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${n}.res)
  file(GLOB deps ${dir}/*.h ${dir}/*.ico ${dir}/*.bmp ${dir}/*.manifest ${dir}/*.cur)
  add_custom_command(OUTPUT ${res}
    COMMAND ${KESTRUM_WRC} -I${dir} ${KESTRUM_VERSION_DEFINES} -o ${res} ${rc}
    WORKING_DIRECTORY ${dir}
    DEPENDS ${rc} ${deps} VERBATIM)
  set_source_files_properties(${res} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${tgt} PRIVATE ${res})
endfunction()
