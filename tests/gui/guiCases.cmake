# kestrum_gui_cases: one ctest test per case of a GUI test program, read
# from the program's own source (its TEST_F / TEST lines), so a new case is
# registered by writing it. Each case runs alone in a throw-away copy of
# the template prefix (run-gui-test.sh). The cases of one program share an
# Xvfb display of their own and its server fixtures, so they run one at a
# time; programs run beside each other, each on its display.
#
#   kestrum_gui_cases(PREFIX <ctest name prefix> PROGRAM <target>
#                     SOURCE <file with the cases>
#                     [ENVIRONMENT <VAR=value>...] [FIXTURES <fixture>...])
#
# A case is named <PREFIX>.<case> in ctest and runs as
# --gtest_filter=<fixture>.<case>. Cases named DISABLED_* are left out.
# Configuring again after a source changes is automatic.
include_guard(GLOBAL)

function(kestrum_gui_cases)
  cmake_parse_arguments(ARG "" "PREFIX;PROGRAM;SOURCE" "ENVIRONMENT;FIXTURES" ${ARGN})
  if(NOT ARG_PREFIX OR NOT ARG_PROGRAM OR NOT ARG_SOURCE)
    message(FATAL_ERROR "kestrum_gui_cases: PREFIX, PROGRAM and SOURCE are required")
  endif()
  get_filename_component(source ${ARG_SOURCE} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(STRINGS ${source} lines REGEX "^TEST(_F)?\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)")
  if(NOT lines)
    message(FATAL_ERROR "kestrum_gui_cases: no TEST_F in ${source}")
  endif()
  set(state ${CMAKE_BINARY_DIR}/wine/xvfb-${ARG_PREFIX}.state)
  set(display gui_display_${ARG_PREFIX})
  add_test(NAME ${display}_start COMMAND sh ${KESTRUM_WINE_ENV} xvfb-start ${state} 100 399)
  add_test(NAME ${display}_stop COMMAND sh ${KESTRUM_WINE_ENV} xvfb-stop ${state})
  set_tests_properties(${display}_start PROPERTIES FIXTURES_SETUP ${display} LABELS gui)
  set_tests_properties(${display}_stop PROPERTIES FIXTURES_CLEANUP ${display} LABELS gui)
  foreach(line ${lines})
    string(REGEX REPLACE "^TEST(_F)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\).*" "\\2;\\3" parts "${line}")
    list(GET parts 0 fixture)
    list(GET parts 1 case)
    if(case MATCHES "^DISABLED_")
      continue()
    endif()
    add_test(NAME ${ARG_PREFIX}.${case}
             COMMAND sh ${KESTRUM_GUI_DIR}/run-gui-test.sh ${KESTRUM_WINE_TEMPLATE}
                     ${state} ${CMAKE_CURRENT_BINARY_DIR}/shots/${case}
                     $<TARGET_FILE:kestrum> $<TARGET_FILE:${ARG_PROGRAM}> ${fixture}.${case})
    set_tests_properties(${ARG_PREFIX}.${case} PROPERTIES LABELS gui TIMEOUT 180
                         ENVIRONMENT "${ARG_ENVIRONMENT}"
                         FIXTURES_REQUIRED "wine_template;${display};${ARG_FIXTURES}"
                         RESOURCE_LOCK ${display}
                         SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endforeach()
endfunction()
