// RecordingTerminalHost: the TerminalHost of an in-process test or
// benchmark, where a terminal sits in a plain window: that window owns the
// clipboard, the one terminal is the active pane (unless a test says
// otherwise), and every call is recorded for the test to check. GUI thread
// only, like every TerminalHost call.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "view/TerminalHost.h"

class RecordingTerminalHost : public TerminalHost {
public:
    void connectionStateChanged(terminal&, ConnectionState state) override {
        states.push_back(int(state));
    }
    void refreshCommands(uint32_t mask) override { refreshes.push_back(mask); }
    HWND clipboardOwner() override {
        ++clipboardAsks;
        return window;
    }
    bool isActivePane(const terminal&) override { return active; }
    void modalWindowClosed(terminal&) override { ++modalsClosed; }
    void hostTitleChanged(terminal&) override { ++titlesChanged; }

    HWND window = nullptr;  // the clipboard owner
    bool active = true;
    std::vector<int> states;          // connection states, in order
    std::vector<uint32_t> refreshes;  // masks of refreshCommands
    int clipboardAsks = 0;
    int modalsClosed = 0;
    int titlesChanged = 0;
};
