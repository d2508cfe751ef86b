// UiState: the one record of which commands are enabled and which carry a
// check mark, computed from the active pane, the settings, the clipboard and
// the lock keys. The main frame computes it (computeUiState) and hands it to
// the menu, the tool bar and the status bar; each applies the items whose
// bits are in the mask. Plain data, no Win32.
#pragma once
#include <cstdint>
#include <string>

#include "config/GlobalSettings.h"
#include "config/ProtocolKind.h"
#include "net/ConnectionState.h"

// Mask bits; each makes one field of UiState valid.
enum UiBit : uint32_t {
    kUiDisconnect = 0x1,
    kUiReconnect = 0x2,
    kUiClose = 0x4,
    kUiCopy = 0x8,
    kUiPaste = 0x10,
    kUiDownload = 0x20,
    kUiUpload = 0x40,
    kUiSelectAll = 0x80,
    kUiSearch = 0x100,
    kUiLogging = 0x200,
    kUiToolbar = 0x400,
    kUiStatusbar = 0x800,
    kUiSessionManager = 0x1000,
    kUiMenu = 0x2000,
    kUiButtonBar = 0x4000,
    kUiClone = 0x8000,
    kUiCloneExplorer = 0x10000,
    kUiCapsLock = 0x100000,
    kUiNumLock = 0x200000,
    kUiTerminalSize = 0x400000,
    kUiDescription = 0x800000,
    kUiAll = 0xFFFFFFFFu,
};

// What the tab area reports about its active pane.
struct PaneInfo {
    enum Kind : int { Terminal = 0, Explorer = 1 };
    Kind kind = Terminal;
    void* pane = nullptr;  // the pane's window object
    std::u16string description;
    ConnectionState state = ConnectionState::Idle;
    ProtocolKind protocol = ProtocolKind::SSH2;
    bool hasSelection = false;
    uint16_t rows = 0;  // terminal only
    uint16_t cols = 0;
    bool logging = false;  // terminal only: a session log is open
};

struct UiState {
    uint32_t mask = 0;
    bool canDisconnect = false;
    bool canReconnect = false;
    bool canClose = false;
    bool canCopy = false;
    bool canPaste = false;
    bool canSelectAll = false;
    bool canSearch = false;
    bool canDownload = false;
    bool canUpload = false;
    int logging = 0;  // 0 not a terminal, 1 enabled, 2 enabled and logging
    bool menuShown = false;
    bool toolbarShown = false;
    bool statusbarShown = false;
    bool sessionManagerShown = false;
    bool buttonBarShown = false;
    bool canClone = false;
    bool canCloneExplorer = false;
    bool capsLock = false;
    bool numLock = false;
    bool hasSize = false;
    uint16_t rows = 0;
    uint16_t cols = 0;
    bool hasDescription = false;
    std::u16string description;
};

// Everything the record is computed from; pane is null without an active pane.
struct UiInputs {
    const PaneInfo* pane = nullptr;
    const GlobalSettings* settings = nullptr;
    bool clipboardHasText = false;
    bool clipboardHasFiles = false;
    bool capsLock = false;
    bool numLock = false;
};

// The record for the bits of mask (mask kUiAll refreshes everything).
UiState computeUiState(uint32_t mask, const UiInputs& in);

// One command whose state follows one field of UiState.
struct UiRule {
    uint32_t bit;
    int command;
    bool UiState::*value;
};
// Enabled or disabled, on the menu and on the tool bar (the menu also has
// Log to file, bit kUiLogging, with its own rule).
extern const UiRule kUiEnableRules[11];
// Menu items checked by a view setting.
extern const UiRule kUiCheckRules[5];
