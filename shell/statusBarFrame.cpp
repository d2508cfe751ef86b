// The main window's status bar: its part table and its UiState rules.
#include "shell/statusBarFrame.h"

#include "ui/scale.h"
#include "ui/wideText.h"

statusBarFrame::~statusBarFrame() = default;

void statusBarFrame::create(HINSTANCE inst, HWND frameWindow) {
    const StatusPartSpec parts[] = {
        {0, L"Ready"}, {scaleX(160), nullptr}, {scaleX(120), nullptr}, {scaleX(40), L"CAP"}, {scaleX(40), L"NUM"},
    };
    createFromTable(inst, frameWindow, parts, 5);
}

void statusBarFrame::fitToParent() {
    RECT client{}, own{};
    GetClientRect(parent, &client);
    GetWindowRect(handle, &own);
    int h = own.bottom - own.top;
    MoveWindow(handle, 0, client.bottom - h, client.right - client.left, h, TRUE);
    setParts(client.right - client.left);
}

void statusBarFrame::applyUiState(const UiState& s) {
    auto has = [this](int part) { return part < partCount(); };
    // Part 1 follows bit 0x1; the text itself is only filled for 0x800000,
    // which the frame's full refresh sends together with it.
    if ((s.mask & kUiDisconnect) && has(kDescription))
        setText(kDescription, s.hasDescription ? wz(s.description) : L"");
    if ((s.mask & kUiTerminalSize) && has(kTerminalSize)) {
        WCHAR text[64] = L"";
        if (s.hasSize) wsprintfW(text, L"%d Rows, %d Cols", int(s.rows), int(s.cols));
        setText(kTerminalSize, text);
    }
    if ((s.mask & kUiCapsLock) && has(kCapsLock)) setText(kCapsLock, s.capsLock ? L"CAP" : L"");
    if ((s.mask & kUiNumLock) && has(kNumLock)) setText(kNumLock, s.numLock ? L"NUM" : L"");
}
