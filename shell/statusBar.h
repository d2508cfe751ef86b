// statusBar: a status bar control ("msctls_statusbar32") with parts of fixed
// widths laid out from the right; part 0 takes what is left. Used only
// through statusBarFrame.
#pragma once
#include <vector>

#include "ui/window.h"

// One part: its width in pixels (already scaled; unused for part 0) and its
// initial text, if any.
struct StatusPartSpec {
    int width = 0;
    const WCHAR* text = nullptr;
};

class statusBar : public window {
public:
    ~statusBar() override;
    // Creates the control hidden, sets the parts for the parent's client
    // width and their initial texts.
    virtual void createFromTable(HINSTANCE instance, HWND parent, const StatusPartSpec* parts, int count);

    void setText(int part, const WCHAR* text);
    int partCount() const { return int(widths.size()); }

protected:
    // Right edges for a bar of width w: the last part ends 25 pixels before
    // w, every other part where its successor begins.
    void setParts(int w);

    std::vector<int> widths;
};

// The right edges SB_SETPARTS gets for these part widths and bar width w.
std::vector<int> statusPartEdges(const std::vector<int>& widths, int w);
