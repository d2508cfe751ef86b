// toolBar: a flat tool bar control ("ToolbarWindow32") built from a table of
// button rows, with an id-keyed icon list and a second list of greyed,
// lightened copies for disabled buttons. Buttons send WM_COMMAND with their
// command id to the parent. Texts show only as tooltips.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/IconList.h"
#include "ui/window.h"

// One row of a button table: a button, or a separator when command is 0.
struct ToolButtonSpec {
    int32_t command = 0;
    int32_t icon = 0;            // icon resource id, 0 for none
    int32_t separatorWidth = 0;  // pixels, separators only
    const WCHAR* tooltip = nullptr;
    HINSTANCE module = nullptr;  // where the icon comes from; null: the program
};

class toolBar : public window {
public:
    ~toolBar() override;
    // Full width along the top of the parent's client area, own height.
    void fitToParent() override;
    // Creates the control hidden and adds one button per row.
    virtual void createFromTable(HINSTANCE instance, HWND parent, const ToolButtonSpec* rows, int count);

    // Fills a tooltip request (TTN_GETDISPINFOW, idFrom = command id) from
    // the tool bar's own tooltip with the button's text. Wine's tool bar
    // asks its parent for that text instead of using it itself, so the
    // parent hands the request here. False when it is not this bar's.
    bool tooltipText(NMTTDISPINFOW* info);

    void enableButton(int command, bool enable);
    void checkButton(int command, bool check);

protected:
    IconList icons;
    HIMAGELIST disabledIcons = nullptr;
};

// Greys one 32-bit image in place: every pixel becomes 128 + luminance / 2
// (luminance 0.299 R + 0.587 G + 0.114 B), alpha unchanged. Images of fewer
// than 24 bits per pixel are left as they are.
void greyBitmap(HBITMAP bitmap);
