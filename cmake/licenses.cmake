# Writes the licence notices the About dialog shows: for every library the
# program is linked with, its name and Debian's copyright file for it (of
# the installed package, or a path to one of a source package), plus
# the licence texts those files only point to. Run with cmake -P:
#   -DOUT=<file> -DLIBRARIES="Name:package;..." -DCOMMON="Apache-2.0;..."
# A missing file stops the build: the program must not ship without them.
set(text "")
foreach(entry ${LIBRARIES})
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 package)
  # A package built from source here is named by its copyright file's path.
  if(package MATCHES "^/")
    set(file ${package})
    get_filename_component(package ${file} DIRECTORY)
    get_filename_component(package ${package} DIRECTORY)
    get_filename_component(package ${package} NAME)
    set(package "source package ${package}")
  else()
    set(file /usr/share/doc/${package}/copyright)
    set(package "Debian package ${package}")
  endif()
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "licence notices: ${file} is missing (${package})")
  endif()
  file(READ ${file} body)
  string(APPEND text "==== ${name} (${package}) ====\n\n${body}\n\n")
endforeach()
foreach(licence ${COMMON})
  set(file /usr/share/common-licenses/${licence})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "licence notices: ${file} is missing")
  endif()
  file(READ ${file} body)
  string(APPEND text "==== ${licence} ====\n\n${body}\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
