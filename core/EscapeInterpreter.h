// EscapeInterpreter: turns the bytes a session receives into operations on
// its ScreenBuffer: UTF-8 text, C0 controls, the G0/G1 character sets, tab
// stops, OSC strings and the VT100/Linux-console subset the program
// understands (everything the "linux" terminal type sends). Unknown
// sequences show as the letters "TD". Under the xterm-256color type
// (setXterm) it also understands what that entry sends and what programs
// ask of an xterm (the alternate screen, mouse and focus modes, cursor
// shapes, xterm's device attributes, intermediate bytes), and, as xterm
// does, ignores sequences it does not know. Runs on the connection worker
// with the buffer lock held; it never fails.
#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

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

    // The xterm-256color type on or off (off: the linux type, as created).
    // Caller holds the buffer lock.
    void setXterm(bool on) { xterm_ = on; }
    bool xterm() const { return xterm_; }
    // Sequences the xterm type ignored as unknown so far (the linux type
    // shows them instead as "TD"): what checks of a terminfo entry read.
    uint64_t ignoredSequences() const { return ignored_; }

    enum State : int32_t {
        kGround = 0,
        kEscape = 1,
        kCharsetPercent = 2,
        kLineAttrHash = 3,
        kDesignateG0 = 4,
        kDesignateG1 = 5,
        kControlSequence = 6,
        kUtf8 = 7,
        kOscStart = 8,   // after ESC ]: "P" palette, "R" palette reset, else an OSC string
        kOscString = 9,  // an operating system command, consumed up to BEL or ST
        kOscEscape = 10, // ESC inside an OSC string: a backslash ends it (ST), anything else starts a sequence
        kPalette = 11,   // ESC ] P: seven hex digits
    };

    // What a G0/G1 designation selects: ESC ( 0 / ESC ) 0 the DEC special
    // graphics (line drawing), every other final ASCII.
    enum Charset : uint8_t { kAscii = 0, kDecGraphics = 1 };
    Charset charset(int g) const { return charsets_[g & 1]; }
    int32_t shift() const { return shift_; }  // 0: G0 in use (SI), 1: G1 (SO)
    bool tabStop(int32_t col) const { return col >= 0 && col < kTabColumns && tabStops_.test(static_cast<size_t>(col)); }

    // The character a byte 0x20-0x7E shows in the DEC special graphics set.
    char16_t decGraphic(uint8_t b) const;
    int32_t screenRow(int32_t p) const;
    void moveRows(int32_t n);
    void alignmentPattern();
    void reportMode(int32_t mode, bool dec);

    // Parameters saturate here instead of overflowing.
    static constexpr int32_t kParamMax = 0x7FFFFFFF;
    // Tab stops are kept for this many columns (the widest screen).
    static constexpr int32_t kTabColumns = 2000;
    // Longest OSC string kept for a title; a longer one sets none.
    static constexpr size_t kTitleMax = 512;

private:
    void ground(uint8_t b);
    void escape(uint8_t b);
    void controlSequence(uint8_t c);
    bool parameterByte(uint8_t c);
    const uint8_t* parameters(const uint8_t* p, const uint8_t* end);
    void utf8(uint8_t b);
    void oscString(uint8_t b);
    // A terminated OSC string: "0;" or "2;" and a title set the host title.
    void oscEnd();
    void palette(uint8_t b);
    void designate(int g, uint8_t b);
    void setShift(int32_t g);
    void horizontalTab();
    void clearTabStops();
    void defaultTabStops();
    void reset();
    // Runs of printable ASCII and complete UTF-8 sequences in ground state;
    // returns the bytes consumed (0 when the first byte starts none).
    size_t text(const uint8_t* p, const uint8_t* end);
    // UTF-8 text (and line drawing), converted into UTF-16 units first.
    __attribute__((noinline)) size_t mixedText(const uint8_t* p, const uint8_t* end);

    const uint8_t* wholeSequence(const uint8_t* p, const uint8_t* end);
    void startSequence();
    void execute(uint8_t final);
    // Inline: the chunk loop applies most SGRs straight from wholeSequence.
    // colons has bit i set when parameter i followed a ":" (a sub-parameter,
    // ITU T.416), not a ";".
    __attribute__((always_inline)) inline void selectGraphicRendition(const int32_t* params, int32_t count,
                                                                      uint32_t colons);
    // SGR 38 / 48 at params[i]: the colour it selects (or kBareColour for a
    // 38 / 48 with no colour form after it) and, in used, the parameters
    // it took after itself; kKeepColour for a form with a value out of range.
    static constexpr uint32_t kBareColour = 0xFFFFFFFF;
    static constexpr uint32_t kKeepColour = 0xFFFFFFFE;
    static uint32_t extendedColour(const int32_t* params, int32_t count, uint32_t colons, int32_t i,
                                   int32_t& used);
    // One index / one R, G, B triple, or kKeepColour when out of range.
    static uint32_t indexedOf(const int32_t* n);
    static uint32_t rgbOf(const int32_t* rgb);
    void setModes(bool on);
    // One DECSET/DECRST mode of the xterm type; false when it is none.
    bool xtermMode(int32_t mode, bool on);
    // A final byte after an intermediate (ESC [ ... SP q and the like) or
    // after a "<", "=" or ">" marker, xterm type only.
    void executeXtermExtra(uint8_t final);
    void softReset();   // DECSTR
    void repeatLast();  // REP
    void backTab(int32_t n);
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
    uint32_t colons_ = 0;  // parameters that followed a ":" (see selectGraphicRendition)
    char privateMarker_ = 0;
    char intermediate_ = 0;  // the last byte 0x20-0x2F of a control sequence (xterm type)
    bool xterm_ = false;
    bool originMode_ = false;  // DECOM, kept only for the xterm type
    // The xterm type's private modes as last set, for DECRQM.
    std::map<int32_t, bool> privateModes_;
    uint64_t ignored_ = 0;
    char32_t lastChar_ = u' ';  // the last character shown, for REP
    uint8_t utf8Bytes_[7] = {};
    int32_t utf8Length_ = 0;
    Charset charsets_[2] = {kAscii, kAscii};  // G0, G1
    int32_t shift_ = 0;
    bool graphics_ = false;  // the set in use is the DEC special graphics
    int32_t paletteDigits_ = 0;
    std::string osc_;        // the OSC string so far (up to kTitleMax + 1 bytes)
    std::bitset<kTabColumns> tabStops_;
};
