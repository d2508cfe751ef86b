// terminalWindowSide: the terminal's WindowSide, the connection half's way
// to its window and to the main window. State notices go out with
// SendMessageW from the worker; repaint notices are posted, at most one at a
// time until the window has taken them, so a flood of chunks (a long paste
// echoed by the local loop) neither waits for the GUI thread per chunk nor
// fills its queue. Timers and the final destruction run on the GUI thread.
// The SSH2 worker's login questions go to the window too (ui/loginPrompts.h).
#pragma once
#include <atomic>
#include <cstdint>

#include "net/WindowSide.h"
#include "ui/loginPrompts.h"

class terminal;

class terminalWindowSide final : public WindowSide {
public:
    explicit terminalWindowSide(terminal& owner);
    void notifyReceived(int32_t lines) override;
    void notifyState(ConnectionState state) override;
    void setTimer(uint32_t id, uint32_t ms) override;
    void killTimer(uint32_t id) override;
    void destroyTerminal() override;
    void* windowHandle() const override;
    LoginPrompts* loginPrompts() override { return &prompts; }
    void notifyTitle() override;
    void notifyForwards() override;

    // GUI thread. Takes the notices received since the last take: false when
    // there were none; otherwise lines is the latest line count (-1 when no
    // notice changed it).
    bool takeNotices(int32_t& lines);
    // GUI thread, as a paint or a 1025 is handled: the next notice is
    // posted again, and what arrived before it is taken by the handler
    // (takeNotices).
    void painting() { posted.store(false); }

private:
    terminal& owner;
    std::atomic<bool> posted{false};   // a 1025 is on its way; no other is posted
    std::atomic<bool> unseen{false};   // a notice not yet taken
    std::atomic<int32_t> latestLines{-1};
    windowLoginPrompts prompts;
};
