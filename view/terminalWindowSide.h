// terminalWindowSide: the terminal's WindowSide, the connection half's way
// to its window and to the main window. Repaint and state notices go out
// with SendMessageW from the worker; timers and the final destruction run on
// the GUI thread.
#pragma once
#include "net/WindowSide.h"

class terminal;

class terminalWindowSide final : public WindowSide {
public:
    explicit terminalWindowSide(terminal& owner) : owner(owner) {}
    void notifyReceived(int32_t lines) override;
    void notifyState(int32_t state) override;
    void setTimer(uint32_t id, uint32_t ms) override;
    void killTimer(uint32_t id) override;
    void destroyTerminal() override;
    void* windowHandle() const override;

private:
    terminal& owner;
};
