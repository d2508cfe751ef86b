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

    enum State : int32_t {
        kGround = 0,
        kEscape = 1,
        kCharsetPercent = 2,
        kLineAttrHash = 3,
        kDesignateG0 = 4,
        kDesignateG1 = 5,
        kControlSequence = 6,
        kUtf8 = 7,
    };

    // Parameters saturate here instead of overflowing.
    static constexpr int32_t kParamMax = 0x7FFFFFFF;

private:
    void ground(uint8_t b);
    void escape(uint8_t b);
    void controlSequence(uint8_t c);
    bool parameterByte(uint8_t c);
    const uint8_t* parameters(const uint8_t* p, const uint8_t* end);
    void utf8(uint8_t b);
    // Runs of printable ASCII and complete UTF-8 sequences in ground state;
    // returns the bytes consumed (0 when the first byte starts none).
    size_t text(const uint8_t* p, const uint8_t* end);

    void startSequence();
    void execute(uint8_t final);
    void selectGraphicRendition();
    void setModes(bool on);
    void deviceStatus();
    void setScrollingRegion();
    void reply(const char* bytes, int32_t length);
    void unrecognised();
    int32_t pn() const { return params_[0] == 0 ? 1 : params_[0]; }

    TerminalSide& terminal_;
    ScreenBuffer& buffer_;
    int32_t state_ = 0;
    int32_t params_[16] = {};
    int32_t paramIndex_ = 0;
    char privateMarker_ = 0;
    uint8_t utf8Bytes_[7] = {};
    int32_t utf8Length_ = 0;
};
