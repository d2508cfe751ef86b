// RecordingTerminal: a TerminalSide that keeps what the interpreter sends it
// (replies and mode flags) instead of talking to a connection. Used by the
// replay tool, the fuzz target and the tests; single-threaded.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/TerminalSide.h"

class RecordingTerminal final : public TerminalSide {
public:
    explicit RecordingTerminal(int32_t rows = 25) : rows(rows) {}

    bool enqueueReply(const char* bytes, int32_t length) override {
        if (length > 0) replies.append(bytes, static_cast<size_t>(length));
        return true;
    }
    int32_t terminalRows() const override { return rows; }
    void setAppCursorKeys(bool on) override { appCursorKeys = on; }
    void setCursorVisible(bool on) override { cursorVisible = on; }
    void setBracketedPaste(bool on) override { bracketedPaste = on; }
    void setHostTitle(const std::string& title) override { titles.push_back(title); }
    void setMouseMode(int32_t mode, bool on) override {
        if (on) mouseModes.insert(mode);
        else mouseModes.erase(mode);
    }
    void setFocusReports(bool on) override { focusReports = on; }
    void setCursorShape(int32_t shape) override { cursorShape = shape; }
    void setAppKeypad(bool on) override { appKeypad = on; }

    int32_t rows;
    std::string replies;
    bool appCursorKeys = false;
    bool cursorVisible = true;
    bool bracketedPaste = false;
    std::vector<std::string> titles;  // every title the host set, in order
    std::set<int32_t> mouseModes;     // the mouse modes that are on
    bool focusReports = false;
    int32_t cursorShape = 0;
    bool appKeypad = false;
};
