# libssh2 1.11.1 from Debian's source package (scripts/fetch-libssh2.sh says
# why not the system's 1.10), built at configure time: static,
# position-independent (it goes into the shared kengine), OpenSSL backend, zlib
# compression. Defines the imported target Kestrum::libssh2.
#
# The library is built once per compiler, not per build tree: the normal,
# sanitizer and fuzz trees get none of their own flags into it (they are
# our add_compile_options), so the trees of one compiler share one build.
set(KESTRUM_DEPS_CACHE ${CMAKE_SOURCE_DIR}/.deps CACHE PATH
    "Where scripts/fetch-libssh2.sh keeps the downloaded libssh2 source and its builds")

set(libssh2_prefix ${KESTRUM_DEPS_CACHE}/libssh2-build-${CMAKE_C_COMPILER_ID}-${CMAKE_C_COMPILER_VERSION})
set(libssh2_library ${libssh2_prefix}/install/lib/libssh2.a)
set(libssh2_stamp ${libssh2_prefix}/built-1.11.1-1+deb13u2)

# Two trees configured at once build it once.
file(MAKE_DIRECTORY ${KESTRUM_DEPS_CACHE})
file(LOCK ${libssh2_prefix}.lock GUARD FILE)
if(NOT EXISTS ${libssh2_stamp})
  execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/fetch-libssh2.sh ${KESTRUM_DEPS_CACHE}
                  OUTPUT_VARIABLE fetched ERROR_VARIABLE fetch_error RESULT_VARIABLE fetch_rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT fetch_rc EQUAL 0)
    message(FATAL_ERROR "libssh2 1.11.1 (Debian source package 1.11.1-1+deb13u2) could not be had; "
                        "run scripts/deps.sh, which fetches it into ${KESTRUM_DEPS_CACHE}.\n${fetch_error}")
  endif()
  string(REGEX REPLACE ".*\n" "" libssh2_source "${fetched}")
  message(STATUS "Building libssh2 from ${libssh2_source}")
  file(REMOVE_RECURSE ${libssh2_prefix})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${libssh2_source} -B ${libssh2_prefix}/build -G Ninja
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
            -DCMAKE_INSTALL_PREFIX=${libssh2_prefix}/install -DCMAKE_INSTALL_LIBDIR=lib
            -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DCMAKE_POSITION_INDEPENDENT_CODE=ON
            -DCRYPTO_BACKEND=OpenSSL -DENABLE_ZLIB_COMPRESSION=ON
            -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DLIBSSH2_NO_DEPRECATED=OFF
    OUTPUT_VARIABLE build_log ERROR_VARIABLE build_log RESULT_VARIABLE build_rc)
  if(build_rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${libssh2_prefix}/build --target install
                    OUTPUT_VARIABLE build_log ERROR_VARIABLE build_log RESULT_VARIABLE build_rc)
  endif()
  if(NOT build_rc EQUAL 0 OR NOT EXISTS ${libssh2_library})
    message(FATAL_ERROR "building libssh2 from ${libssh2_source} failed:\n${build_log}")
  endif()
  file(WRITE ${libssh2_stamp} "${libssh2_source}\n")
endif()
file(LOCK ${libssh2_prefix}.lock RELEASE)

# The About box's licence notice comes from the package that was built.
file(STRINGS ${libssh2_stamp} libssh2_source LIMIT_COUNT 1)
set(KESTRUM_LIBSSH2_COPYRIGHT ${libssh2_source}/debian/copyright CACHE INTERNAL "")

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
add_library(Kestrum::libssh2 STATIC IMPORTED GLOBAL)
set_target_properties(Kestrum::libssh2 PROPERTIES
  IMPORTED_LOCATION ${libssh2_library}
  INTERFACE_INCLUDE_DIRECTORIES ${libssh2_prefix}/install/include
  INTERFACE_LINK_LIBRARIES "OpenSSL::Crypto;ZLIB::ZLIB;Threads::Threads")
