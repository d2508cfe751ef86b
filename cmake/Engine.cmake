# kengine: the engine, as one plain g++ SHARED library, declared here and
# nowhere else. Included once every engine folder has declared its static
# part; the Win32 folders, the tests and the benchmarks come after it.
#
# What it holds:
#   kcore        core/      screen buffer, escape interpreter, keys, codecs
#   kconfig      config/    settings records, configuration file, passwords
#   klog         ext/       the asynchronous log writer and its file sinks
#   kconnection  net/       send queue and pump, the connection half of a
#                           terminal, the worker and local loops
#   kbuttons     buttons/   template splitting and the Lua script host
# linked in whole, and the sources below: every piece of code that calls
# POSIX sockets or libssh2 (the SSH2 and Telnet workers, the SFTP
# explorer's engine). In a Winelib link socket/connect/send/recv/select and
# their kin bind to the ws2_32 import thunks in every object of that link,
# static libraries included; only code in a separate g++ shared object
# keeps glibc's.
#
# One copy of the engine: the program, every Win32 library and the tests
# that need sockets reach all of it through kengine alone. A target that
# linked kengine together with one of the static parts would hold two
# copies of that part's code and state (the settings pointer, the writer's
# counters, the steady clock), one of them silently unused;
# kestrum_check_engine_links() fails the configure when one does. Targets
# that need no sockets (the engine's own tests, the fuzz targets, most
# benchmarks) link the static parts they test.
#
# The shell starts it with knetSshInit() and knetSetKnownHostsFile()
# (net/ssh/SshLibrary.h) and registers runSshWorker (net/ssh/SshWorker.h)
# and runTelnetWorker (net/telnet/TelnetWorker.h).
set(KESTRUM_ENGINE_PARTS kcore kconfig klog kconnection kbuttons)

include(${CMAKE_SOURCE_DIR}/cmake/Libssh2.cmake)
pkg_check_modules(TELNET REQUIRED IMPORTED_TARGET libtelnet)
add_library(kengine SHARED
  ${CMAKE_SOURCE_DIR}/net/ssh/AgentSocket.cpp
  ${CMAKE_SOURCE_DIR}/net/ssh/JumpTunnel.cpp
  ${CMAKE_SOURCE_DIR}/net/ssh/KnownHosts.cpp
  ${CMAKE_SOURCE_DIR}/net/ssh/LoginPrompts.cpp
  ${CMAKE_SOURCE_DIR}/net/ssh/SshLibrary.cpp
  ${CMAKE_SOURCE_DIR}/net/ssh/SshForwards.cpp
  ${CMAKE_SOURCE_DIR}/net/ssh/SshLink.cpp
  ${CMAKE_SOURCE_DIR}/net/ssh/SocksHandshake.cpp
  ${CMAKE_SOURCE_DIR}/net/ssh/SshWorker.cpp
  ${CMAKE_SOURCE_DIR}/net/ssh/resolveHost.cpp
  ${CMAKE_SOURCE_DIR}/net/tcpConnect.cpp
  ${CMAKE_SOURCE_DIR}/net/telnet/TelnetProtocol.cpp
  ${CMAKE_SOURCE_DIR}/net/telnet/TelnetWorker.cpp
  ${CMAKE_SOURCE_DIR}/explorer/ExplorerCommands.cpp
  ${CMAKE_SOURCE_DIR}/explorer/ExplorerEngine.cpp
  ${CMAKE_SOURCE_DIR}/explorer/ExplorerWorker.cpp
  ${CMAKE_SOURCE_DIR}/explorer/RemoteEntry.cpp
  ${CMAKE_SOURCE_DIR}/explorer/RemoteText.cpp
  ${CMAKE_SOURCE_DIR}/explorer/SftpFolder.cpp
  ${CMAKE_SOURCE_DIR}/explorer/TransferNames.cpp
  ${CMAKE_SOURCE_DIR}/explorer/Transfers.cpp
)
target_include_directories(kengine PUBLIC ${CMAKE_SOURCE_DIR})
# Whole archives by file name: CMake's WHOLE_ARCHIVE feature refuses a
# library that also comes in plainly through another part's links. The
# plain links bring the parts' own dependencies (pugixml, OpenSSL, Lua).
set(engine_archives)
foreach(part ${KESTRUM_ENGINE_PARTS})
  list(APPEND engine_archives $<TARGET_FILE:${part}>)
endforeach()
target_link_libraries(kengine PRIVATE
  -Wl,--whole-archive ${engine_archives} -Wl,--no-whole-archive
  ${KESTRUM_ENGINE_PARTS} Kestrum::libssh2 PkgConfig::TELNET OpenSSL::Crypto Threads::Threads)
target_link_options(kengine PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,libssh2.a)

# Every target of the directory dir and of the directories below it.
function(kestrum_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kestrum_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets the target links, directly or through the link interfaces of
# the libraries it links (a static library's private links are linked too,
# as $<LINK_ONLY:...>; a shared library's private ones stay inside it).
function(kestrum_linked_targets target out)
  get_target_property(pending ${target} LINK_LIBRARIES)
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    if(item MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      set(item ${CMAKE_MATCH_1})
    endif()
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND pending ${next})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configure when a target links kengine and a static part of the
# engine as well. Called at the end of the top-level CMakeLists.txt, once
# every target exists.
function(kestrum_check_engine_links)
  kestrum_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(faults)
  foreach(target ${targets})
    if(target STREQUAL "kengine")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    kestrum_linked_targets(${target} linked)
    if(NOT "kengine" IN_LIST linked)
      continue()
    endif()
    foreach(part ${KESTRUM_ENGINE_PARTS})
      if(part IN_LIST linked)
        list(APPEND faults "  ${target} links kengine and ${part}, which kengine already holds")
      endif()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "The engine would be linked twice:\n${text}\n"
                        "Link kengine alone (cmake/Engine.cmake says why).")
  endif()
endfunction()
