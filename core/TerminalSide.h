// TerminalSide: what the escape interpreter needs from the terminal that owns
// it. Implemented by the connection half of a terminal (replies go to its
// send queue) and by recording fakes in tests and tools.
#pragma once
#include <cstdint>
#include <string>

class TerminalSide {
public:
    virtual ~TerminalSide() = default;

    // Called on the connection worker with the buffer lock held. Takes a copy
    // of the bytes (no terminating NUL). Returns false when the send queue is
    // full; the reply is then dropped.
    virtual bool enqueueReply(const char* bytes, int32_t length) = 0;

    // The terminal's current number of rows: the default bottom margin of
    // a scrolling region.
    virtual int32_t terminalRows() const = 0;

    // Mode changes from DECSET/DECRST ?1 and ?25, and from a terminal reset
    // (ESC c). Called on the worker with the buffer lock held; the GUI
    // thread reads the flags without a lock, so implementations keep them in
    // atomics.
    virtual void setAppCursorKeys(bool on) = 0;
    virtual void setCursorVisible(bool on) = 0;
    // DECSET/DECRST ?2004: while on, a paste is sent between ESC [ 200 ~ and
    // ESC [ 201 ~. Same threading as the two above.
    virtual void setBracketedPaste(bool on) = 0;
    // OSC 0 or 2: the window title the host set (its bytes as sent, at most
    // EscapeInterpreter::kTitleMax of them). Same threading as above.
    virtual void setHostTitle(const std::string& title) { (void)title; }

    // Under the xterm-256color type only, same threading as above.
    // DECSET/DECRST 9, 1000, 1002, 1003 (which mouse events are reported)
    // and 1006 (the SGR form of the reports); a reset turns each off.
    virtual void setMouseMode(int32_t mode, bool on) { (void)mode, (void)on; }
    // DECSET/DECRST 1004: ESC [ I and ESC [ O as the window gains and
    // loses the focus.
    virtual void setFocusReports(bool on) { (void)on; }
    // DECSCUSR: 0 or 1 blinking block, 2 block, 3/4 underline, 5/6 bar.
    virtual void setCursorShape(int32_t shape) { (void)shape; }
    // DECKPAM (ESC =) on, DECKPNM (ESC >) off: the numeric keypad sends
    // its application strings; a reset turns it off.
    virtual void setAppKeypad(bool on) { (void)on; }
};
