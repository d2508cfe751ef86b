// terminal input: the key table and typed characters, mouse selection
// (drag, double click for a word, Ctrl + double click for a whole string),
// copy, select all, paste with its confirmation (bracketed when the host
// asks), the search step and the session log command.
#include <windows.h>

#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "config/GlobalSettings.h"
#include "core/BracketedPaste.h"
#include "core/LineEnds.h"
#include "ui/UiState.h"
#include "ui/clipboard.h"
#include "ui/program.h"
#include "ui/wideText.h"
#include "view/TerminalHost.h"
#include "view/dlgPasteConfirm.h"
#include "view/dlgSearch.h"
#include "view/terminal.h"

namespace {

// WM_KEYDOWN: the keys that send something, in normal and in application
// cursor-key mode (DEC mode 1).
struct KeyRow {
    WPARAM key;
    const char* normal;
    const char* application;
};
const KeyRow kKeys[] = {
    {VK_UP, "\x1b[A", "\x1bOA"},     {VK_DOWN, "\x1b[B", "\x1bOB"},    {VK_RIGHT, "\x1b[C", "\x1bOC"},
    {VK_LEFT, "\x1b[D", "\x1bOD"},   {VK_HOME, "\x1b[1~", "\x1bO1~"}, {VK_END, "\x1b[4~", "\x1bO4~"},
};

// Shift+Tab: CBT, what hosts read as the back tab (the linux entry has no
// kcbt; programs written for the console and for xterm agree on it).
const char kBackTab[] = "\x1b[Z";

// The clipboard's Unicode text as UTF-8, up to its terminator or the end of
// the block, whichever comes first: a block without a terminator is never
// read past its end. Empty when there is none or it cannot be read.
std::string clipboardText(HWND owner) {
    std::string text;
    if (!OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const char16_t*>(GlobalLock(data))) {
            const size_t units = GlobalSize(data) / sizeof(char16_t);
            size_t n = 0;
            while (n < units && p[n] != 0) ++n;
            text = toNarrow(std::u16string(p, n), CP_UTF8);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

std::string withoutCarriageReturns(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::u16string withCarriageReturns(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 16);
    for (char16_t c : text) {
        if (c == u'\n') out += u'\r';
        out += c;
    }
    return out;
}

// The editing or function key of a virtual key; false for the others.
bool editingKey(WPARAM key, terminalkeys::Key& k) {
    using terminalkeys::Key;
    if (key >= VK_F1 && key <= VK_F12) {
        k = Key(int(Key::F1) + int(key - VK_F1));
    } else if (key == VK_DELETE) {
        k = Key::Delete;
    } else if (key == VK_INSERT) {
        k = Key::Insert;
    } else if (key == VK_PRIOR) {
        k = Key::PageUp;
    } else if (key == VK_NEXT) {
        k = Key::PageDown;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// --------------------------------------------------------------------- keys

bool terminal::linuxKeyBytes(WPARAM key, std::string& bytes) const {
    terminalkeys::Key k;
    if (!editingKey(key, k)) return false;
    bytes = terminalkeys::keyString(k);
    return true;
}

bool terminal::xtermKeyBytes(WPARAM key, bool alt, std::string& bytes) const {
    using terminalkeys::XtermKey;
    if (!session().xtermType()) return false;
    static const struct {
        WPARAM key;
        XtermKey xterm;
    } kCursorKeys[] = {{VK_UP, XtermKey::Up},     {VK_DOWN, XtermKey::Down}, {VK_RIGHT, XtermKey::Right},
                       {VK_LEFT, XtermKey::Left}, {VK_HOME, XtermKey::Home}, {VK_END, XtermKey::End}};
    XtermKey k = XtermKey::Up;
    bool found = false;
    for (const auto& row : kCursorKeys)
        if (row.key == key) {
            k = row.xterm;
            found = true;
        }
    terminalkeys::Key editing;
    if (!found && editingKey(key, editing)) {
        k = terminalkeys::xtermKeyOf(editing);
        found = true;
    }
    if (!found) return false;
    const int modifiers = (GetKeyState(VK_SHIFT) < 0 ? terminalkeys::kShift : 0) |
                          (GetKeyState(VK_CONTROL) < 0 ? terminalkeys::kControl : 0) | (alt ? terminalkeys::kAlt : 0);
    bytes = terminalkeys::xtermKeyString(k, modifiers, conn->appCursorKeys());
    return true;
}

void terminal::sendTyped(const std::string& bytes) {
    (void)conn->sendBytes(bytes.data(), int32_t(bytes.size()));
    host.typedBytes(*this, bytes);
}

void terminal::receiveTyped(const std::string& bytes) {
    if (conn->connState() == ConnectionState::Connected)
        (void)conn->sendBytes(bytes.data(), int32_t(bytes.size()));
}

bool terminal::acceptsTyping() const {
    // While the connection is being made, what is typed waits in the queue
    // and goes out, in order, once the shell is open.
    const ConnectionState state = conn->connState();
    return state == ConnectionState::Connected || state == ConnectionState::Connecting;
}

// Keys whose WM_KEYDOWN decides the bytes: TranslateMessage's character for
// them (0x08, 0x7F, a blank, a tab) would be wrong, so it is dropped.
bool terminal::composedKeyBytes(WPARAM key, std::string& bytes) const {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (key == VK_BACK) {
        // DEL is the linux entry's kbs and the host's usual erase character;
        // Ctrl+Backspace sends ^H, and a session can swap the two.
        const bool controlH = ctrl != session().backspaceSendsCtrlH;
        bytes = controlH ? "\x08" : "\x7f";
        return true;
    }
    if (key == VK_TAB && shift && !ctrl) {
        bytes = kBackTab;
        return true;
    }
    if (key == VK_SPACE && ctrl) {
        bytes.assign(1, '\0');
        return true;
    }
    return false;
}

bool terminal::keypadBytes(WPARAM key, LPARAM lParam, std::string& bytes) const {
    if (!session().xtermType() || !conn->appKeypad()) return false;
    char k = 0;
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) k = char('0' + (key - VK_NUMPAD0));
    else if (key == VK_DECIMAL) k = '.';
    else if (key == VK_ADD) k = '+';
    else if (key == VK_SUBTRACT) k = '-';
    else if (key == VK_MULTIPLY) k = '*';
    else if (key == VK_DIVIDE) k = '/';
    else if (key == VK_RETURN && (lParam & (LPARAM(1) << 24))) k = '\r';
    bytes = terminalkeys::xtermKeypadString(k);
    return !bytes.empty();
}

LRESULT terminal::onKeyDown(WPARAM key, LPARAM lParam) {
    // A key press of its own ends the wait for a composed key's character.
    dropNextChar = false;
    std::string keypad;
    if (keypadBytes(key, lParam, keypad)) {
        // The character TranslateMessage makes of the key is not sent.
        dropNextChar = true;
        sendTyped(keypad);
        return 0;
    }
    // Shift + Page Up / Page Down page through the scrollback whatever the type.
    const bool paging = (key == VK_PRIOR || key == VK_NEXT) && (GetKeyState(VK_SHIFT) & 0x8000);
    std::string xterm;
    if (!paging && xtermKeyBytes(key, false, xterm)) {
        sendTyped(xterm);
        return 0;
    }
    for (const KeyRow& row : kKeys) {
        if (row.key != key) continue;
        const char* bytes = conn->appCursorKeys() ? row.application : row.normal;
        // Queued whatever the connection state; a full queue drops the key.
        sendTyped(bytes);
        return 0;
    }
    // Shift + Page Up / Page Down page through the scrollback and send nothing.
    if ((key == VK_PRIOR || key == VK_NEXT) && (GetKeyState(VK_SHIFT) & 0x8000)) {
        SendMessageW(handle, WM_VSCROLL, key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0);
        return 0;
    }
    std::string bytes;
    if (composedKeyBytes(key, bytes)) {
        dropNextChar = true;
        // sendBytes, not a text item: Ctrl+Space's NUL would end the text.
        if (acceptsTyping()) sendTyped(bytes);
        return 0;
    }
    if (!linuxKeyBytes(key, bytes)) return -1;
    sendTyped(bytes);
    return 0;
}

LRESULT terminal::onSysKeyDown(WPARAM key, LPARAM lParam) {
    dropNextChar = false;
    // F10 comes as a system key without Alt (context bit 29 clear): it is
    // the program's key, not the menu's, and gets no Meta prefix.
    const bool alt = (lParam & (LPARAM(1) << 29)) != 0;
    if (key == VK_F10 && !alt) return onKeyDown(key, lParam);
    // Alt+F4 stays the window's close key.
    std::string bytes;
    if (key == VK_F4) return -1;
    if (xtermKeyBytes(key, true, bytes)) {
        sendTyped(bytes);
        return 0;
    }
    if (!linuxKeyBytes(key, bytes)) return -1;
    sendTyped(terminalkeys::withMeta(bytes));
    return 0;
}

LRESULT terminal::onSysKeyUp(WPARAM key, LPARAM lParam) {
    // The default procedure would open the menu on F10's release.
    const bool alt = (lParam & (LPARAM(1) << 29)) != 0;
    return key == VK_F10 && !alt ? 0 : -1;
}

LRESULT terminal::onSysChar(WPARAM ch) {
    // Alt+Space opens the system menu; the program's Alt accelerators never
    // get here (the message loop translates them first).
    if (ch == ' ' || conn->connState() != ConnectionState::Connected) return -1;
    const std::string bytes = terminalkeys::withMeta(typist.type(char16_t(ch)));
    if (!bytes.empty()) sendTyped(bytes);
    return 0;
}

LRESULT terminal::onChar(WPARAM ch) {
    if (dropNextChar) {
        dropNextChar = false;
        return 0;
    }
    if (acceptsTyping()) {
        const std::string bytes = typist.type(char16_t(ch));
        if (!bytes.empty()) sendTyped(bytes);
    } else if (ch == '\r') {
        connect();
    }
    return 0;
}

// -------------------------------------------------------------------- mouse

bool terminal::hitTest(int x, int y, int& lineNo, int& col) {
    const int m = margin;
    const int right = m + gridCols * charWidth, bottom = m + gridRows * lineHeight;
    const bool inside = x >= m && x < right && y >= m && y < bottom;
    x = std::max(m, std::min(x, right - 1));
    y = std::max(m, std::min(y, bottom - 1));
    col = charWidth > 0 ? (x - m) / charWidth : 0;
    lineNo = GetScrollPos(handle, SB_VERT) + (lineHeight > 0 ? (y - m) / lineHeight : 0);
    return inside;
}

void terminal::repaintSelection() { SendMessageW(handle, kRepaint, WPARAM(-1), 0); }

// Selection, copy and logging change what the holder's commands offer; a
// terminal that is not the active pane changes nothing there.
void terminal::refreshHost() {
    if (host.isActivePane(*this)) host.refreshCommands(kUiAll);
}

bool terminal::reportMouse(int button, bool release, bool motion, LPARAM lParam) {
    const int32_t tracking = conn->mouseTracking();
    if (tracking == 0 || !session().xtermType()) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Shift keeps a new press, the wheel and motion without a button for
    // the window (select, paste, scroll); what a reported press began is
    // reported to its end, Shift bit and all.
    if (shift && !release && !(motion && heldButtons != 0)) return false;
    // Mode 9 reports presses only; 1000 adds releases, 1002 drags, 1003 all motion.
    if ((release && tracking == 9) || (motion && tracking < 1002) || (motion && heldButtons == 0 && tracking != 1003))
        return true;
    int lineNo = 0, col = 0;
    hitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), lineNo, col);
    int row = 0;
    {
        ScreenBuffer& b = conn->buffer();
        std::lock_guard<BufferMutex> lock(b.mutex());
        row = lineNo - ScreenRows(b).screenTop();
    }
    if (motion && col == lastMouseCol && row == lastMouseRow) return true;
    lastMouseCol = col;
    lastMouseRow = row;
    const int code = terminalkeys::mouseButtonCode(button, motion, shift, GetKeyState(VK_MENU) < 0,
                                                   GetKeyState(VK_CONTROL) < 0, tracking == 9);
    // To this terminal's host alone: a report is no typing to send to all.
    const std::string report = terminalkeys::mouseReport(code, release, col, row, conn->sgrMouse());
    (void)conn->sendBytes(report.data(), int32_t(report.size()));
    return true;
}

bool terminal::pressMouse(int button, LPARAM lParam) {
    if (GetFocus() != handle) SetFocus(handle);
    if (!reportMouse(button, false, false, lParam)) return false;
    if (heldButtons == 0) SetCapture(handle);
    heldButtons |= 1 << button;
    return true;
}

bool terminal::releaseMouse(int button, LPARAM lParam) {
    if (!(heldButtons & (1 << button))) return false;
    heldButtons &= ~(1 << button);
    if (heldButtons == 0) ReleaseCapture();
    reportMouse(button, true, false, lParam);
    return true;
}

LRESULT terminal::onLButtonDown(LPARAM lParam) {
    if (pressMouse(0, lParam)) return 0;
    anchor = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    anchorLine = anchorCol = -1;
    selecting = 1;
    SetCapture(handle);
    if (conn->buffer().clearSelection()) repaintSelection();
    return 0;
}

LRESULT terminal::onMouseMove(WPARAM wParam, LPARAM lParam) {
    // A drag reports the first button held (left, middle, right).
    const int dragged = (heldButtons & 1) ? 0 : (heldButtons & 2) ? 1 : (heldButtons & 4) ? 2 : 3;
    if (!selecting && reportMouse(dragged, false, true, lParam)) return 0;
    if (!selecting || !(wParam & MK_LBUTTON)) return -1;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // Dragging past the top or bottom scrolls the view a line at a time.
    if (y < 0)
        PostMessageW(handle, WM_VSCROLL, SB_LINEUP, 0);
    else if (y > clientRect.bottom)
        PostMessageW(handle, WM_VSCROLL, SB_LINEDOWN, 0);
    if (anchorLine == -1 && anchorCol == -1) hitTest(anchor.x, anchor.y, anchorLine, anchorCol);
    int line = 0, col = 0;
    hitTest(x, y, line, col);
    if (line != anchorLine || col != anchorCol || std::abs(x - anchor.x) >= charWidth / 2) {
        const bool anchorFirst = anchorLine < line || (anchorLine == line && anchorCol <= col);
        if (anchorFirst)
            conn->buffer().selectRange(anchorLine, anchorCol, line, col);
        else
            conn->buffer().selectRange(line, col, anchorLine, anchorCol);
    }
    repaintSelection();
    return 0;
}

LRESULT terminal::onLButtonUp(LPARAM lParam) {
    if (releaseMouse(0, lParam)) return 0;
    if (!selecting) return -1;
    selecting = 0;
    ReleaseCapture();
    if (settings().CopyOnSelect) copy();
    if (hasSelection()) refreshHost();
    return 0;
}

LRESULT terminal::onLButtonDblClk(LPARAM lParam) {
    // A program that owns the mouse sees the second click as a press.
    if (pressMouse(0, lParam)) return 0;
    if (!settings().SelectOnDbClick) return 0;
    int lineNo = 0, col = 0;
    if (!hitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), lineNo, col)) return 0;
    const bool wholeString = GetKeyState(VK_LCONTROL) < 0;
    {
        ScreenBuffer& b = conn->buffer();
        std::lock_guard<BufferMutex> lock(b.mutex());
        const int idx = ScreenRows(b).ringIndex(lineNo);
        int first = 0, last = 0;
        if (b.wordBounds(idx, col, wholeString, first, last)) b.selectCells(idx, first, last);
    }
    repaintSelection();
    if (settings().CopyOnSelect) copy();
    refreshHost();
    return 0;
}

LRESULT terminal::onRButtonDown(LPARAM lParam) {
    // The right button pastes unless a program owns the mouse; with Shift
    // it pastes even then.
    if (pressMouse(2, lParam)) return 0;
    if (settings().PasteOnRbutton) paste();
    return 0;
}

// -------------------------------------------------------- clipboard, search

bool terminal::hasSelection() {
    ScreenBuffer& b = conn->buffer();
    std::lock_guard<BufferMutex> lock(b.mutex());
    for (int32_t idx : b.selectedLines()) {
        const ScreenLine* l = b.peekLine(idx);
        if (!l) continue;
        for (int32_t c = 0; c < l->length; ++c)
            if (l->attrs[c] & attr::kSelected) return true;
    }
    return false;
}

void terminal::copy() {
    std::u16string text;
    conn->buffer().selectionText(text);
    if (text.empty()) return;
    putOnClipboard(host.clipboardOwner(), text);
    refreshHost();
}

void terminal::selectAll() {
    // One locked section: a line that arrives meanwhile is either wholly
    // in the selection or not in it.
    conn->buffer().selectAll();
    repaintSelection();
    copy();
}

void terminal::paste() {
    if (!IsClipboardFormatAvailable(CF_TEXT)) return;
    std::string text = withoutCarriageReturns(clipboardText(host.clipboardOwner()));
    if (text.empty()) return;
    // A block holds at most INT_MAX bytes; nothing the clipboard can hold in
    // practice comes near, so a bigger text is simply not pasted.
    if (text.size() > size_t(INT_MAX)) return;
    const int32_t pasteLines = settings().PasteLines;
    const size_t lines = 1 + size_t(std::count(text.begin(), text.end(), '\n'));
    if (pasteLines <= 1 || lines >= size_t(pasteLines)) {
        dlgPasteConfirm ask(instance, host.clipboardOwner(), withCarriageReturns(toWide(text, CP_UTF8)));
        if (ask.doModal() != IDOK) return;
    }
    pasteText(text);
    host.pastedText(*this, text);
}

void terminal::pasteText(std::string text) {
    text = withLineEnds(text, session().lineEnds);
    // A host that asked for bracketed paste gets the text marked as pasted,
    // so that a shell does not run its lines by itself.
    if (conn->bracketedPaste()) text = bracketedPaste(text);
    if (text.size() > size_t(INT_MAX)) return;
    // One heap-block item: the queue takes it in one slot whatever its
    // size, and the worker's pump writes it 64 bytes per pass. When 64
    // items are already waiting the paste is dropped, never retried.
    const int32_t length = int32_t(text.size());
    uint8_t* block = SendItem::allocBlock(length);
    if (!block) return;
    std::memcpy(block, text.data(), text.size());
    SendItem item = SendItem::ofBlock(block, length);
    if (!conn->enqueue(item)) item.releaseBlock();
}

bool terminal::sendLines(const char* text) {
    const std::string sent = withLineEnds(text, session().lineEnds);
    if (sent.size() > size_t(INT_MAX)) return false;
    return sendBytes(sent.data(), int(sent.size()));
}

bool terminal::find(const std::u16string& pattern, bool reverse, bool wholeWord, bool matchCase, int32_t& line,
                    int32_t& offset) {
    ScreenBuffer& b = conn->buffer();
    if (!b.find(pattern, reverse, wholeWord, matchCase, line, offset)) return false;
    int32_t lineNo;
    {
        std::lock_guard<BufferMutex> lock(b.mutex());
        // The hit's first line: the selection find has just made.
        const int32_t hitLine = b.selectedLines().empty() ? line : b.selectedLines().front();
        lineNo = ScreenRows(b).rowOf(hitLine);
    }
    scrollTo(lineNo - gridRows / 2);
    InvalidateRect(handle, nullptr, FALSE);
    refreshHost();
    return true;
}

void terminal::openSearch(HWND owner) {
    dlgSearch search(instance, owner, *this);
    search.doModal();
}

// -------------------------------------------------------------- session log

void terminal::toggleSessionLog(HWND owner) {
    if (logging()) {
        if (MessageBoxW(owner, L"Do you want to stop logging?", L"Kestrum", MB_ICONQUESTION | MB_OKCANCEL) == IDOK)
            conn->stopSessionLog();
        return;
    }
    WCHAR file[520] = L"kestrum.log";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = L"Log file (*.log)\0*.log\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 520;
    ofn.lpstrTitle = L"Save Kestrum log file...";
    const GlobalSettings& s = settings();
    // A log that appends replaces nothing, so there is nothing to confirm.
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | (s.LogAppend ? 0 : OFN_OVERWRITEPROMPT);
    if (!GetSaveFileNameW(&ofn) || logging()) return;
    std::u16string path = u16(file);
    // With OFN_ALLOWMULTISELECT the answer may come as folder NUL name.
    if (ofn.nFileOffset > 0 && ofn.nFileOffset < 520 && file[ofn.nFileOffset - 1] == 0)
        path += u"\\" + u16(file + ofn.nFileOffset);
    // A file that cannot be created gives no sink: logging stays off,
    // silently, and the command offers to start it again.
    FileSink* sink = logWriter().openSink(unixPath(path), s.LogAppend);
    if (sink) sink->setTimeStamps(s.LogTimeStamp);
    conn->startSessionLog(sink);
}
