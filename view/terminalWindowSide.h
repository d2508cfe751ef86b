// terminalWindowSide: the terminal's WindowSide, the connection half's way
// to its window and to the main window. Repaint and state notices go out
// with SendMessageW from the worker; timers and the final destruction run on
// the GUI thread. The SSH2 worker's login questions go to the window too
// (view/loginPrompts.h).
#pragma once
#include "net/WindowSide.h"
#include "view/loginPrompts.h"

class terminal;

class terminalWindowSide final : public WindowSide {
public:
    explicit terminalWindowSide(terminal& owner);
    void notifyReceived(int32_t lines) override;
    void notifyState(int32_t state) override;
    void setTimer(uint32_t id, uint32_t ms) override;
    void killTimer(uint32_t id) override;
    void destroyTerminal() override;
    void* windowHandle() const override;
    LoginPrompts* loginPrompts() override { return &prompts; }

private:
    terminal& owner;
    windowLoginPrompts prompts;
};
