// RecordingTerminal: a TerminalSide that keeps what the interpreter sends it
// (replies and mode flags) instead of talking to a connection. Used by the
// replay tool, the fuzz target and the tests; single-threaded.
#pragma once
#include <cstdint>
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

    int32_t rows;
    std::string replies;
    bool appCursorKeys = false;
    bool cursorVisible = true;
    bool bracketedPaste = false;
    std::vector<std::string> titles;  // every title the host set, in order
};
