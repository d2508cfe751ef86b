// The serial choice lists and the port text of the session dialogs.
#include "sessions/sessionLists.h"

#include <algorithm>
#include <limits>

#include "res/resource.h"
#include "ui/dialogText.h"
#include "ui/wideText.h"

namespace {

// Fills the serial combo boxes from fixed tables, reads the choices back, and converts between
// numbers and the text of edit fields. Each entry carries its number as item data, so a choice is
// read from there and not from the shown text. The baud-rate box is the exception: its text is set
// on filling and parsed on reading, so rates outside the table work too.
struct Choice {
    const char16_t* text;
    uint32_t value;
};

const Choice kDataBits[] = {{u"5", 5}, {u"6", 6}, {u"7", 7}, {u"8", 8}};
const Choice kParity[] = {{u"None", 0}, {u"Odd", 1}, {u"Even", 2}, {u"Mark", 3}, {u"Space", 4}};
const Choice kStopBits[] = {{u"1", 0}, {u"1.5", 1}, {u"2", 2}};
const Choice kFlowControl[] = {
    {u"None", kFlowNone}, {u"XON/XOFF", kFlowXonXoff}, {u"RTS/CTS", kFlowRtsCts}, {u"DSR/DTR", kFlowDsrDtr}};
const Choice kLineEnds[] = {
    {u"LF", uint32_t(LineEnds::LF)}, {u"CR", uint32_t(LineEnds::CR)}, {u"CR LF", uint32_t(LineEnds::CRLF)}};
const uint32_t kBaudRates[] = {110,   300,   600,   1200,   2400,   4800,   9600,   14400,
                               19200, 38400, 57600, 115200, 230400, 380400, 460800, 921600};

std::u16string decimal(uint32_t value) { return toWide(std::to_string(value), CP_ACP); }

void addEntry(HWND box, const std::u16string& text, uint32_t value) {
    LRESULT index = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wz(text)));
    // The data goes to the index that CB_ADDSTRING returned; a negative index means the entry was
    // not added.
    if (index >= 0) SendMessageW(box, CB_SETITEMDATA, WPARAM(index), LPARAM(value));
}

// Selects the entry holding value, or the first one.
void selectValue(HWND box, uint32_t value) {
    LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    LRESULT pick = 0;
    for (LRESULT i = 0; i < count; ++i)
        if (uint32_t(SendMessageW(box, CB_GETITEMDATA, WPARAM(i), 0)) == value) {
            pick = i;
            break;
        }
    // Without a match pick is still 0, which selects the first entry.
    SendMessageW(box, CB_SETCURSEL, WPARAM(pick), 0);
}

template <size_t N>
void fill(HWND dialog, int id, const Choice (&choices)[N], uint32_t value) {
    HWND box = GetDlgItem(dialog, id);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (const Choice& c : choices) addEntry(box, c.text, c.value);
    selectValue(box, value);
}

uint32_t selectedValue(HWND dialog, int id, uint32_t fallback) {
    HWND box = GetDlgItem(dialog, id);
    LRESULT index = SendMessageW(box, CB_GETCURSEL, 0, 0);
    // Without a selection there is no item data to read, so the caller's default stands in.
    if (index < 0) return fallback;
    return uint32_t(SendMessageW(box, CB_GETITEMDATA, WPARAM(index), 0));
}

}  // namespace

void fillSerialLists(HWND dialog, const SessionInfo& session) {
    HWND com = GetDlgItem(dialog, IDC_COM_PORT);
    SendMessageW(com, CB_RESETCONTENT, 0, 0);
    for (uint32_t n = 1; n <= 50; ++n) addEntry(com, u"COM" + decimal(n), n);
    selectValue(com, session.com);

    HWND baud = GetDlgItem(dialog, IDC_BAUD_RATE);
    SendMessageW(baud, CB_RESETCONTENT, 0, 0);
    for (uint32_t rate : kBaudRates) addEntry(baud, decimal(rate), rate);
    SetWindowTextW(baud, wz(decimal(session.baudrate)));

    fill(dialog, IDC_DATA_BITS, kDataBits, session.databits);
    fill(dialog, IDC_PARITY, kParity, session.parity);
    fill(dialog, IDC_STOP_BITS, kStopBits, session.stopbits);

    fill(dialog, IDC_FLOW_CONTROL, kFlowControl, session.flowControl);
    CheckDlgButton(dialog, IDC_LOCAL_ECHO, session.localEcho ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(dialog, IDC_LINE_DELAY, wz(decimal(session.pasteLineDelayMs)));
}

void readSerialLists(HWND dialog, SessionInfo& session) {
    session.com = uint16_t(selectedValue(dialog, IDC_COM_PORT, 1));
    session.baudrate = parseDecimal(trimmedItemText(dialog, IDC_BAUD_RATE));
    session.databits = uint16_t(selectedValue(dialog, IDC_DATA_BITS, 8));
    session.parity = uint16_t(selectedValue(dialog, IDC_PARITY, 0));
    session.stopbits = uint16_t(selectedValue(dialog, IDC_STOP_BITS, 0));

    session.flowControl = uint16_t(selectedValue(dialog, IDC_FLOW_CONTROL, kFlowNone));
    session.localEcho = isItemChecked(dialog, IDC_LOCAL_ECHO);
    session.pasteLineDelayMs = std::min(parseDecimal(trimmedItemText(dialog, IDC_LINE_DELAY)), kMaxPasteLineDelayMs);
}

void fillLineEnds(HWND dialog, const SessionInfo& session) {
    fill(dialog, IDC_LINE_ENDS, kLineEnds, uint32_t(session.lineEnds));
}

void readLineEnds(HWND dialog, SessionInfo& session) {
    const uint32_t value = selectedValue(dialog, IDC_LINE_ENDS, 0);
    session.lineEnds = value <= uint32_t(LineEnds::CRLF) ? LineEnds(value) : LineEnds::LF;
}

// The list's entries are the type names themselves; item data 1 marks
// the xterm type, 0 linux.
void fillTerminalTypes(HWND dialog, const SessionInfo& session) {
    const Choice types[] = {{u"linux", 0}, {u"xterm-256color", 1}};
    fill(dialog, IDC_TERMINAL_TYPE, types, session.xtermType() ? 1 : 0);
}

void readTerminalType(HWND dialog, SessionInfo& session) {
    session.terminalType = selectedValue(dialog, IDC_TERMINAL_TYPE, 0) == 1 ? kTerminalXterm256 : kTerminalLinux;
}

std::u16string portText(uint16_t port) { return port == 0 ? std::u16string() : decimal(port); }

uint32_t parseDecimal(const std::u16string& text) {
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        value = value * 10 + uint64_t(c - u'0');
        // Checking after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit sum cannot overflow however long the text is.
        if (value > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    }
    return uint32_t(value);
}

uint16_t parsePort(const std::u16string& text) {
    uint32_t value = parseDecimal(text);
    // The saturation in parseDecimal matters here: "4294967318" is 2^32 + 22 and would wrap to
    // port 22, but arrives as the 32-bit maximum and gives 0.
    return value > 0xFFFF ? 0 : uint16_t(value);
}
