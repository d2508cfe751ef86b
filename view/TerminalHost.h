// TerminalHost: what a terminal pane needs from the window that holds it,
// and nothing more. The main frame implements it and hands it to each
// terminal it creates (through the tab area); an in-process test hands its
// own. Every call comes on the GUI thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "net/ConnectionState.h"

class terminal;

class TerminalHost {
public:
    virtual ~TerminalHost() = default;
    // The terminal's connection state changed (0 idle, 1 connecting, 2
    // connected): the holder shows it (tab icon) and refreshes its commands.
    virtual void connectionStateChanged(terminal& pane, ConnectionState state) = 0;
    // Something the holder's commands depend on changed (selection, grid
    // size, session log): mask names what (the UiState bits).
    virtual void refreshCommands(uint32_t mask) = 0;
    // The window that opens the clipboard and owns the terminal's modal
    // windows (paste confirmation).
    virtual HWND clipboardOwner() = 0;
    // Whether pane is the pane the holder's commands act on now.
    virtual bool isActivePane(const terminal& pane) = 0;
    // A modal window that pane opened (a login prompt, the host-key
    // question) has closed: the keyboard goes back to the holder's active
    // pane, which need not be this one.
    virtual void modalWindowClosed(terminal& pane) = 0;
    // What the user typed (key bytes) or pasted (text with "\n" line ends,
    // after the confirmation) into pane, for a holder that sends it to
    // other terminals too.
    virtual void typedBytes(terminal&, const std::string&) {}
    virtual void pastedText(terminal&, const std::string&) {}
    // The host of pane's session set a window title (terminal::titleFromHost).
    virtual void hostTitleChanged(terminal& pane) { (void)pane; }
};
