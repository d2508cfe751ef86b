// terminal input: keys, mouse selection, clipboard, search and the session log.
#include "view/terminal.h"

LRESULT terminal::onKeyDown(WPARAM) { return -1; }
LRESULT terminal::onChar(WPARAM) { return -1; }
LRESULT terminal::onLButtonDown(LPARAM) { return -1; }
LRESULT terminal::onMouseMove(WPARAM, LPARAM) { return -1; }
LRESULT terminal::onLButtonUp() { return -1; }
LRESULT terminal::onLButtonDblClk(LPARAM) { return -1; }
LRESULT terminal::onRButtonDown() { return -1; }
bool terminal::hitTest(int, int, int&, int&) { return false; }
void terminal::refreshFrame() {}
bool terminal::hasSelection() { return false; }
void terminal::copy() {}
void terminal::paste() {}
void terminal::selectAll() {}
void terminal::openSearch(HWND) {}
void terminal::toggleSessionLog(HWND) {}
