# ctest fixtures shared by the Winelib tests (tests/win) and the GUI tests:
#   wine_template  the template Wine prefix, made once per build folder
#   gui_display    one Xvfb on a free display among :100..:399 for the Winelib
#                  tests (each GUI program has a display of its own, guiCases.cmake)
# Tests copy the template (scripts/wine-env.sh run) and start their own
# wineserver, which is stopped when the test ends.
set(KESTRUM_WINE_ENV ${CMAKE_SOURCE_DIR}/scripts/wine-env.sh)
set(KESTRUM_WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine/template)
set(KESTRUM_XVFB_STATE ${CMAKE_BINARY_DIR}/wine/xvfb.state)
# The variables above are for every includer; the tests only once.
include_guard(GLOBAL)

add_test(NAME wine_template COMMAND sh ${KESTRUM_WINE_ENV} template ${KESTRUM_WINE_TEMPLATE})
set_tests_properties(wine_template PROPERTIES FIXTURES_SETUP wine_template LABELS "win;gui" TIMEOUT 300)

add_test(NAME gui_display_start COMMAND sh ${KESTRUM_WINE_ENV} xvfb-start ${KESTRUM_XVFB_STATE} 100 399)
add_test(NAME gui_display_stop COMMAND sh ${KESTRUM_WINE_ENV} xvfb-stop ${KESTRUM_XVFB_STATE})
set_tests_properties(gui_display_start PROPERTIES FIXTURES_SETUP gui_display LABELS gui)
set_tests_properties(gui_display_stop PROPERTIES FIXTURES_CLEANUP gui_display LABELS gui)
