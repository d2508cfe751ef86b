// splitter: a bar between two panes that the user drags. While dragging it
// draws a 50 % checker with XOR on the main frame (drawing twice at the same
// place restores the screen); on release it posts kSplitterMoved to the main
// frame with the bar's new left-top corner in frame client coordinates. The
// owner of the panes resizes them; the bar itself never moves on its own.
#pragma once
#include "ui/window.h"

class splitter : public window {
public:
    enum Orientation { Horizontal = 0, Vertical = 1 };  // vertical: bar between a left and a right pane

    // Posted to the main frame when a drag ends: wParam the bar's window,
    // lParam x (low 16 bits) and y (high 16 bits), signed, in frame client
    // coordinates, clamped so that the bar stays inside the client area.
    static constexpr UINT kSplitterMoved = 1027;

    ~splitter() override;
    // Registers "MySplitterBar" if needed, takes the main frame's window as
    // feedback window, and creates the bar hidden at size 0.
    void create(HINSTANCE instance, HWND parent, int orientation, int thickness);
    // A vertical bar takes r.left, r.top, its thickness as width and the
    // height of r; a horizontal bar r.left, r.top, the width of r and its
    // thickness as height.
    void moveTo(const RECT& r) override;
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ATOM registerClass() override;
    const WCHAR* className() override;

    int thicknessPx() const { return thickness; }

private:
    using window::create;
    // The bar's left-top corner for a drag point (bar client coordinates),
    // in the feedback window's client coordinates.
    POINT cornerAt(POINT p) const;
    void drawFeedback(POINT p);
    void endDrag(POINT p);

    int dragging = 0;
    int orientation = Vertical;
    int thickness = 5;
    POINT last{0, 0};
    HWND feedback = nullptr;
};
