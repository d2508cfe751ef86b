/*
 * Copies the window layout out of the settings and back into them, leaving their other fields
 * untouched.
 */
#include "config/WindowState.h"

#include "config/GlobalSettings.h"

WindowState windowStateOf(const GlobalSettings& s) {
    // Values are matched by position, so keep WindowState's member order; swapped bools would
    // still compile.
    return {s.Menu, s.Toolbar, s.Statusbar, s.SessionManager, s.ButtonBar, s.SessionManagerWidth};
}

void applyWindowState(GlobalSettings& s, const WindowState& w) {
    s.Menu = w.Menu;
    s.Toolbar = w.Toolbar;
    s.Statusbar = w.Statusbar;
    s.SessionManager = w.SessionManager;
    s.ButtonBar = w.ButtonBar;
    s.SessionManagerWidth = w.SessionManagerWidth;
}
