// statusBarFrame: the main window's status bar: "Ready", the active pane's
// description, the terminal size and the Caps Lock and Num Lock indicators,
// the last four taken from UiState.
#pragma once
#include "ui/UiState.h"
#include "shell/statusBar.h"

class statusBarFrame : public statusBar {
public:
    enum Part { kReady = 0, kDescription = 1, kTerminalSize = 2, kCapsLock = 3, kNumLock = 4 };

    ~statusBarFrame() override;
    // The control with the fixed part table, hidden.
    void create(HINSTANCE instance, HWND frameWindow) override;
    // Full width along the bottom of the parent's client area, own height;
    // the parts are laid out again for the new width.
    void fitToParent() override;
    void applyUiState(const UiState& state);
};
