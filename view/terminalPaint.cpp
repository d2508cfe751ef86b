// terminal rendering: font and metrics, the grid, the double-buffered paint,
// the caret and the scroll bar.
#include "view/terminal.h"

void terminal::createFont() {}
void terminal::deleteFont() {}
void terminal::recomputeGrid() {}
void terminal::applySettings() {}
void terminal::moveTo(const RECT& r) { window::moveTo(r); }
LRESULT terminal::onPaint() { return -1; }
LRESULT terminal::onRepaint(WPARAM, LPARAM) { return 1; }
LRESULT terminal::onVScroll(WPARAM) { return -1; }
LRESULT terminal::onMouseWheel(WPARAM) { return -1; }
void terminal::scrollTo(int) {}
void terminal::onSetFocus() {}
void terminal::onKillFocus() {}
