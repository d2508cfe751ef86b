// WindowState: the base of GlobalSettings that says how the main window was
// laid out (the "View" section). Only the write at exit records it; the
// writes made while the program runs keep what the file already held.
#pragma once
#include <cstdint>

struct WindowState {
    bool Menu = true;
    bool Toolbar = true;
    bool Statusbar = true;
    bool SessionManager = false;
    bool ButtonBar = false;
    int32_t SessionManagerWidth = 240;
};
