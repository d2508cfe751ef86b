// EscapeInterpreter: turns the bytes a session receives into operations on
// its ScreenBuffer: UTF-8 text, C0 controls and the VT100/Linux-console
// subset the program understands. Unknown sequences show as the letters
// "TD". Runs on the connection worker with the buffer lock held; it never
// fails.
#pragma once
#include <cstddef>
#include <cstdint>

class ScreenBuffer;
class TerminalSide;

class EscapeInterpreter {
public:
    EscapeInterpreter(TerminalSide& terminal, ScreenBuffer& buffer);

    // Processes one received byte.
    void feed(uint8_t byte);
    // Processes a chunk; same result as feeding each byte in order.
    void feed(const uint8_t* bytes, size_t length);

    int32_t state() const { return state_; }

private:
    // The implementation adds what it needs here.
    TerminalSide& terminal_;
    ScreenBuffer& buffer_;
    int32_t state_ = 0;
    int32_t params_[16] = {};
    int32_t paramIndex_ = 0;
    char privateMarker_ = 0;
    uint8_t utf8Bytes_[7] = {};
    int32_t utf8Length_ = 0;
};
