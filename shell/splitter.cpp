// The splitter bar: drag tracking, XOR feedback and the end-of-drag message.
#include "shell/splitter.h"

#include <algorithm>

#include <windowsx.h>

#include "shell/frame.h"

// Lets the user drag a bar between panes and tells the frame where it was dropped. Pressing the
// button draws a patterned bar on the frame window, each move erases it and draws it at the new
// place, and releasing erases it and posts kSplitterMoved. The bar does not move itself at the end
// of a drag; moveTo does that when called. The member last must name the position drawn most
// recently, because erasing means drawing there again.
splitter::~splitter() = default;

void splitter::create(HINSTANCE inst, HWND parentWindow, int orient, int thick) {
    orientation = orient;
    thickness = thick;
    window::create(inst, parentWindow);
    // Looked up once, so the frame and its window must exist by now; with a null feedback a drag
    // draws nothing and posts nothing.
    feedback = currentFrame() ? currentFrame()->hwnd() : nullptr;
    // Created with no size and without WS_VISIBLE, so it has to be placed with moveTo and shown
    // before it can be used.
    CreateWindowExW(0, className(), nullptr, WS_CHILD, 0, 0, 0, 0, parent, nullptr, instance, this);
}

ATOM splitter::registerClass() {
    // No class cursor: the cursor depends on the bar's orientation (WM_SETCURSOR).
    return registerWindowClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                               reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
}

const WCHAR* splitter::className() { return L"MySplitterBar"; }

// The rectangle gives the corner and the length; the width across the bar is always thickness. A
// vertical bar of thickness 4 given {100, 0, 110, 300} becomes 4 by 300.
void splitter::moveTo(const RECT& r) {
    if (orientation == Vertical)
        MoveWindow(handle, r.left, r.top, thickness, r.bottom - r.top, TRUE);
    else
        MoveWindow(handle, r.left, r.top, r.right - r.left, thickness, TRUE);
}

// Centres the bar on the mouse across its width: p.x = 50 with thickness 6 gives 47. The corner
// then goes by way of screen coordinates into those of the feedback window.
POINT splitter::cornerAt(POINT p) const {
    RECT client{};
    GetClientRect(handle, &client);
    POINT corner = orientation == Vertical ? POINT{p.x - thickness / 2, client.top}
                                           : POINT{client.left, p.y - thickness / 2};
    ClientToScreen(handle, &corner);
    ScreenToClient(feedback, &corner);
    return corner;
}

void splitter::drawFeedback(POINT p) {
    if (!feedback) return;
    POINT corner = cornerAt(p);
    RECT client{};
    GetClientRect(handle, &client);

    HDC dc = GetDC(feedback);
    if (!dc) return;
    int saved = SaveDC(dc);
    static const WORD kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, kChecker);
    HBRUSH brush = CreatePatternBrush(pattern);
    // The pattern starts at the bar's own corner, so a second call for the same point hits the
    // same pixels and PATINVERT restores them.
    SetBrushOrgEx(dc, corner.x, corner.y, nullptr);
    SelectObject(dc, brush);
    PatBlt(dc, corner.x, corner.y, client.right - client.left, client.bottom - client.top, PATINVERT);
    // Takes the brush out of the DC first; a brush still selected cannot be deleted.
    RestoreDC(dc, saved);
    DeleteObject(brush);
    DeleteObject(pattern);
    ReleaseDC(feedback, dc);
}

void splitter::endDrag(POINT p) {
    // Erases at last, where the bar was drawn, and not at p, which may be a newer position.
    drawFeedback(last);
    dragging = 0;
    ReleaseCapture();
    if (!feedback) return;
    POINT corner = cornerAt(p);
    RECT frameClient{};
    GetClientRect(feedback, &frameClient);
    // Keep at least one thickness of room at the right and bottom edges.
    corner.x = std::max(frameClient.left, std::min(corner.x, LONG(frameClient.right - thickness)));
    // With a frame 800 high and thickness 4, a y of 900 becomes 796 and one of -20 becomes 0. In a
    // frame smaller than the bar the outer max wins and gives the top edge.
    corner.y = std::max(frameClient.top, std::min(corner.y, LONG(frameClient.bottom - thickness)));
    // Posted, not sent, so the frame acts on it after this button message is finished. The handle
    // tells it which bar was dragged.
    PostMessageW(feedback, kSplitterMoved, reinterpret_cast<WPARAM>(handle),
                 MAKELPARAM(LOWORD(corner.x), LOWORD(corner.y)));
}

// Always -1: DefWindowProcW sees the mouse messages too.
LRESULT splitter::windowProc(UINT message, WPARAM, LPARAM lParam) {
    // The signed macros matter: with the mouse captured, a point left of or above the bar has
    // negative coordinates.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, orientation == Vertical ? IDC_SIZEWE : IDC_SIZENS));
        return TRUE;
    case WM_LBUTTONDOWN:
        last = p;
        drawFeedback(last);
        SetCapture(handle);
        dragging = 1;
        break;
    case WM_MOUSEMOVE:
        if (dragging) {
            drawFeedback(last);
            drawFeedback(p);
            last = p;
        }
        break;
    case WM_LBUTTONUP:
        // A release without a drag is ignored, since endDrag would draw a bar where there is none
        // to erase.
        if (dragging) endDrag(p);
        break;
    default:
        break;
    }
    return -1;
}
