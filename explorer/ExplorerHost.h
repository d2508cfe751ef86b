// ExplorerHost: what an explorer pane needs from the window that holds it.
// The main frame implements it (through the tab area); every call comes on
// the GUI thread.
#pragma once
#include <windows.h>

#include <cstdint>

#include "net/ConnectionState.h"

class explorer;

class ExplorerHost {
public:
    virtual ~ExplorerHost() = default;
    // The pane's connection state changed: the holder shows it (tab icon)
    // and refreshes its commands.
    virtual void explorerStateChanged(explorer& pane, ConnectionState state) = 0;
    // Something the holder's commands depend on changed (mask: UiState bits).
    virtual void refreshCommands(uint32_t mask) = 0;
    // The window that opens the clipboard.
    virtual HWND clipboardOwner() = 0;
    // Whether the clipboard holds a file list (CF_HDROP).
    virtual bool clipboardHasFiles() = 0;
};
