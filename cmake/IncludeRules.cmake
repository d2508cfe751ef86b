# Which part of the tree may include which: run as
#   cmake -DSOURCE_DIR=<tree> [-DSTAMP=<file>] -P cmake/IncludeRules.cmake
# by every build (the include_rules target) and by the test include_rules.
# A quoted include names a file of the tree, by its path from the tree's
# top or, without a folder, beside the including file; <windows.h> counts
# as the part "windows". Other angle includes (the C++ library, POSIX,
# libssh2, Lua ...) are not this table's business.
#
# A file belongs to the first part whose pattern (a regular expression on
# its path, no spaces) matches. The engine parts of the mixed folders are named file
# by file; any other file of such a folder falls to the folder's Win32
# part, so a new engine file there is checked once it is named here.
#
cmake_minimum_required(VERSION 3.21)

# part            files                                     may include
set(KESTRUM_INCLUDE_PARTS
  "core       ^core/  core config"
  "config     ^config/  config"
  "log        ^ext/(DumpFileName|FileWriter)\\.  log config core"
  "serial     ^net/serial/  serial connection core config log windows"
  "connection ^net/  connection core config log"
  "sftp       ^explorer/(Explorer(Commands|Engine|Shared|Window|Worker)|LocalFiles|PosixLocalFiles|RemoteEntry|RemoteText|SftpFolder|TransferNames|Transfers)\\.  sftp connection core config log"
  "script     ^buttons/(DialogGrid|ScriptHost|TemplateSplitter)\\.  script"
  "res        ^res/  res"
  "ui         ^ui/  ui res windows ENGINE"
  "plugin     ^ext/  plugin ui res windows ENGINE buttons"
  "view       ^view/  view plugin ui res windows ENGINE"
  "sessions   ^sessions/  sessions ui res windows ENGINE"
  "explorer   ^explorer/  explorer ui res windows ENGINE"
  "buttons    ^buttons/  buttons ui res windows ENGINE"
  "shell      ^shell/  shell view sessions explorer buttons plugin serial ui res windows ENGINE"
)
# What ENGINE stands for above: the parts that make up the engine library.
set(KESTRUM_ENGINE_INCLUDE_PARTS core config log connection sftp script)

# Includes the rules forbid that are known and on their way out, one line
# each: a pattern of the including files, then the included file. None now.
set(KESTRUM_INCLUDE_EXCEPTIONS)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "IncludeRules.cmake: SOURCE_DIR is not set")
endif()

# The part of path (relative to the tree), or "" when none has it.
function(kestrum_part_of path out)
  foreach(rule ${KESTRUM_INCLUDE_PARTS})
    string(REGEX REPLACE " +" ";" fields "${rule}")
    list(GET fields 0 name)
    list(GET fields 1 pattern)
    if(path MATCHES "${pattern}")
      set(${out} ${name} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(kestrum_allowed_parts part out)
  foreach(rule ${KESTRUM_INCLUDE_PARTS})
    string(REGEX REPLACE " +" ";" fields "${rule}")
    list(GET fields 0 name)
    if(name STREQUAL part)
      list(SUBLIST fields 2 -1 allowed)
      list(TRANSFORM allowed REPLACE "^ENGINE$" "${KESTRUM_ENGINE_INCLUDE_PARTS}")
      set(${out} ${allowed} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(kestrum_known_exception file included out)
  foreach(entry ${KESTRUM_INCLUDE_EXCEPTIONS})
    string(REGEX REPLACE " +" ";" fields "${entry}")
    list(GET fields 0 pattern)
    list(GET fields 1 name)
    if(file MATCHES "${pattern}" AND included STREQUAL name)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(folders)
foreach(rule ${KESTRUM_INCLUDE_PARTS})
  string(REGEX REPLACE " +" ";" fields "${rule}")
  list(GET fields 1 pattern)
  string(REGEX MATCH "^\\^([a-z]+)/" folder "${pattern}")
  list(APPEND folders ${CMAKE_MATCH_1})
endforeach()
list(REMOVE_DUPLICATES folders)

set(faults)
foreach(folder ${folders})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${files})
    kestrum_part_of(${file} part)
    if(NOT part)
      continue()
    endif()
    kestrum_allowed_parts(${part} allowed)
    get_filename_component(dir ${file} DIRECTORY)
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([Ww]indows\\.h)>")
        set(included "<windows.h>")
        set(target windows)
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(included ${CMAKE_MATCH_1})
        if(NOT included MATCHES "/")
          set(included ${dir}/${included})
        endif()
        kestrum_part_of(${included} target)
        if(NOT target)
          continue()  # a generated file or one outside the table's folders
        endif()
      else()
        continue()
      endif()
      if(target IN_LIST allowed)
        continue()
      endif()
      kestrum_known_exception(${file} ${included} known)
      if(known)
        continue()
      endif()
      list(APPEND faults "  ${file} (${part}) includes ${included} (${target})")
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes the layering forbids (cmake/IncludeRules.cmake has the table):\n${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
