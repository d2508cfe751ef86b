// WindowSide: what the connection half of a terminal needs from its window
// half and the main window. The Win32 terminal implements it with
// SendMessageW and SetTimer; tests use a recording fake. The message and
// timer numbers named here are fixed.
#pragma once
#include <cstdint>

#include "net/ConnectionState.h"

class LoginPrompts;

namespace terminalTimer {
constexpr uint32_t kDisconnect = 123;   // polls a worker on its way out
constexpr uint32_t kDisconnectMs = 100;
}  // namespace terminalTimer

class WindowSide {
public:
    virtual ~WindowSide() = default;

    // Worker thread, no lock held, after each received chunk: the terminal
    // window repaints and scrolls to the bottom (message 1025; the window's
    // side may post it and merge notices). lines is -1 when the number of
    // used lines did not change, otherwise max(usedLines, rows).
    virtual void notifyReceived(int32_t lines) = 0;

    // Worker thread: SendMessageW(terminal window, 11026, 0, state); the
    // window tells its host on the GUI thread. Not called while
    // destroyPending.
    virtual void notifyState(ConnectionState state) = 0;

    // GUI thread: SetTimer(terminal window, id, ms) and KillTimer. Each tick
    // of timer 123 must reach TerminalConnection::onDisconnectTick.
    virtual void setTimer(uint32_t id, uint32_t ms) = 0;
    virtual void killTimer(uint32_t id) = 0;

    // GUI thread: destroy the terminal object (window and connection). The
    // connection calls it as its very last action and touches nothing of
    // itself afterwards, so the object may be deleted inside the call.
    virtual void destroyTerminal() = 0;

    // Any thread: the terminal window handle (an HWND) as the plug-in's
    // receive filter expects it as its first argument.
    virtual void* windowHandle() const = 0;

    // Worker thread: the window's answers to an SSH2 worker's login
    // questions (messages 1026, 1027, 1028 and the host-key question; see
    // net/ssh/LoginPrompts.h). nullptr: the window asks nothing, and every
    // question counts as cancelled.
    virtual LoginPrompts* loginPrompts() { return nullptr; }

    // Worker thread, no lock held: the host set a window title
    // (TerminalConnection::hostTitle). Nothing by default.
    virtual void notifyTitle() {}

    // Worker thread, no lock held: the SSH2 forwards' counts changed
    // (TerminalConnection::forwardListeners). Nothing by default.
    virtual void notifyForwards() {}
};
