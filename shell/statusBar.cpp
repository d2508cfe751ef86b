// The status bar control wrapper.
#include "shell/statusBar.h"

#include <commctrl.h>

// Wraps the status bar control. createFromTable stores the part widths, and setParts turns them
// into right edges for a given bar width, so a resize needs only another setParts call.
statusBar::~statusBar() = default;

std::vector<int> statusPartEdges(const std::vector<int>& widths, int w) {
    std::vector<int> edges(widths.size());
    int right = w - 25;  // raw pixels kept free at the right end
    // Runs from the last part to the first. Widths {0, 160, 120, 40, 40} with w = 800 give the
    // edges 415, 575, 695, 735, 775; widths[0] affects none of them.
    for (size_t i = widths.size(); i-- > 0;) {
        edges[i] = right;
        right -= widths[i];
    }
    return edges;
}

void statusBar::setParts(int w) {
    std::vector<int> edges = statusPartEdges(widths, w);
    SendMessageW(handle, SB_SETPARTS, WPARAM(edges.size()), reinterpret_cast<LPARAM>(edges.data()));
}

void statusBar::createFromTable(HINSTANCE inst, HWND parentWindow, const StatusPartSpec* parts, int count) {
    instance = inst;
    parent = parentWindow;
    InitCommonControls();
    handle = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | SBARS_SIZEGRIP, 0, 0, 0, 0, parent, nullptr,
                             instance, nullptr);
    widths.clear();
    for (int i = 0; i < count; ++i) widths.push_back(parts[i].width);
    RECT client{};
    GetClientRect(parent, &client);
    setParts(client.right - client.left);
    // Texts are addressed by part index, so the parts must be set first.
    for (int i = 0; i < count; ++i)
        if (parts[i].text) setText(i, parts[i].text);
}

void statusBar::setText(int part, const WCHAR* text) {
    SendMessageW(handle, SB_SETTEXTW, WPARAM(part), reinterpret_cast<LPARAM>(text));
}
