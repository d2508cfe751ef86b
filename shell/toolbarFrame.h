// toolbarFrame: the main window's tool bar: the built-in button table (the
// main menu's commands), plug-in rows merged in at a position, and the
// enabled and pressed states taken from UiState.
#pragma once
#include <vector>

#include "ui/UiState.h"
#include "ui/toolBar.h"

class toolbarFrame : public toolBar {
public:
    ~toolbarFrame() override;
    // Builds the built-in table and the control (hidden).
    void create(HINSTANCE instance, HWND frameWindow) override;
    // One TB_ENABLEBUTTON or TB_CHECKBUTTON per listed bit of the mask.
    void applyUiState(const UiState& state);
};

// The 19 built-in rows, in order.
std::vector<ToolButtonSpec> builtInToolButtons();

// The table with plug-in rows inserted: position reduced modulo the number
// of built-in rows (a negative position counts from the end, -1 before the
// last row), each plug-in row carrying the plug-in's module.
std::vector<ToolButtonSpec> mergeToolButtons(const std::vector<ToolButtonSpec>& builtIn, int position,
                                             const ToolButtonSpec* extra, int count, HINSTANCE extraModule);
