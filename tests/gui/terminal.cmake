# Tests of the terminal pane (view/). terminal_test runs in-process: a real
# terminal window with a Local session inside a plain host window, driven
# directly (drawing, keys, mouse, clipboard, paste, search, session log).
# terminal_gui_test drives the real program, where the test plug-in
# (plugins/test) opens the Local session in a tab. One ctest test per case,
# each in its own prefix copy, one at a time on the suite's display.
if(NOT TARGET kview OR NOT TARGET kestrum)
  return()
endif()

kdriver_program(terminal_test console terminal_test.cpp winelibTestMain.cpp)
winelib_resources(terminal_test ${CMAKE_SOURCE_DIR}/res/kestrum.rc)
target_link_libraries(terminal_test PRIVATE kview GTest::gtest)
set(KESTRUM_TERMINAL_CASES
  TextIsDrawnInFixedPitchWithTheCaretAfterIt
  ColoursFollowTheAttributeRules
  ScrollsIntoTheScrollbackAndJumpsBackOnNewData
  KeysFollowTheCursorKeyModeAndTypedCharactersTheirLowByte
  EnterReconnectsAnIdleTerminalAndQueuedKeysGoOutThen
  DragSelectsAndCopiesAClickOnlyClears
  DoubleClickSelectsAWordCtrlDoubleClickTheWholeString
  SelectAllSelectsEveryLineAndCopies
  PasteOfNineLinesGoesOutDirectlyTenAreConfirmedFirst
  MegabytePasteAndBinaryTextKeepTheWindowResponsive
  SearchFindsForwardAndReverseWithWrapAround
  SessionLogWritesEachLineTheCursorLeaves)
foreach(case ${KESTRUM_TERMINAL_CASES})
  add_test(NAME view.${case}
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/run-gui-test.sh ${KESTRUM_WINE_TEMPLATE}
                   ${KESTRUM_XVFB_STATE} ${CMAKE_CURRENT_BINARY_DIR}/shots/${case}
                   $<TARGET_FILE:kestrum> $<TARGET_FILE:terminal_test> TerminalView.${case})
  set_tests_properties(view.${case} PROPERTIES LABELS gui TIMEOUT 180
                       FIXTURES_REQUIRED "wine_template;gui_display" RESOURCE_LOCK gui_display)
endforeach()

if(NOT TARGET testplugins)
  return()
endif()
kdriver_program(terminal_gui_test console terminal_gui_test.cpp winelibTestMain.cpp)
target_link_libraries(terminal_gui_test PRIVATE GTest::gtest)
add_dependencies(terminal_gui_test kestrum testplugins)
set(KESTRUM_TERMINAL_GUI_CASES
  TypedTextAndEscapeSequencesShowInColourAndReachTheSessionLog
  ScrollbackScrollsAndNewDataJumpsBackToTheBottom
  PasteOfNineLinesGoesOutDirectlyTenAreConfirmedFirst
  SearchFindsForwardAndReverseWithWrapAround
  FrameCommandsDriveTheSessionAndGiveTheKeyboardBack)
foreach(case ${KESTRUM_TERMINAL_GUI_CASES})
  add_test(NAME terminal.${case}
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/run-gui-test.sh ${KESTRUM_WINE_TEMPLATE}
                   ${KESTRUM_XVFB_STATE} ${CMAKE_CURRENT_BINARY_DIR}/shots/${case}
                   $<TARGET_FILE:kestrum> $<TARGET_FILE:terminal_gui_test> KestrumTerminal.${case})
  set_tests_properties(terminal.${case} PROPERTIES LABELS gui TIMEOUT 180
                       ENVIRONMENT "KESTRUM_TEST_PLUGINS=${KESTRUM_TEST_PLUGIN_DIR}"
                       FIXTURES_REQUIRED "wine_template;gui_display" RESOURCE_LOCK gui_display)
endforeach()
