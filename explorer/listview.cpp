// The explorer's list control: creation, columns, stretch column, wait cursor.
#include "explorer/listview.h"

#include <algorithm>

#include "ui/scale.h"

// Builds a virtual report list, sizes its columns and shows the wait cursor while a command runs.
// createList sets the column count and stretch index that stretchColumn relies on, and each moveTo
// recomputes the stretch width. The image list belongs to this object, not to the control, so the
// destructor detaches it, destroys the control and only then frees the icons.
listview::~listview() {
    HWND control = handle;
    if (control) {
        // The control goes first: it must not draw with a destroyed list.
        SendMessageW(control, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
        DestroyWindow(control);
        handle = nullptr;
    }
    iconList.destroy();
}

bool listview::createList(HINSTANCE inst, HWND parentWindow, const Column* columns, int count, int stretchIndex) {
    instance = inst;
    parent = parentWindow;
    // Created with no size; moveTo gives it one. LVS_SHAREIMAGELISTS keeps the control from
    // destroying the image list, which iconList frees itself.
    HWND control = CreateWindowExW(0, WC_LISTVIEWW, L"ListView",
                                   WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_SHOWSELALWAYS | LVS_REPORT |
                                       LVS_SHAREIMAGELISTS | LVS_OWNERDATA,
                                   0, 0, 0, 0, parentWindow, nullptr, inst, nullptr);
    if (!control) return false;
    subclassControl(control);
    SendMessageW(control, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (int i = 0; i < count; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = LVCFMT_LEFT;
        column.cx = columns[i].width ? scaleX(columns[i].width) : 0;
        column.pszText = const_cast<WCHAR*>(columns[i].title);
        SendMessageW(control, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    columnCount = count;
    stretch = stretchIndex;
    // Without an image list the control still works, only without icons, so creation succeeds
    // anyway.
    if (iconList.init(nullptr, scaleX(16)))
        SendMessageW(control, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(iconList.handle()));
    return true;
}

void listview::moveTo(const RECT& r) {
    window::moveTo(r);
    // Must follow the move, because the width is taken from the new client area.
    stretchColumn();
}

void listview::stretchColumn() {
    if (!handle) return;
    RECT client{};
    GetClientRect(handle, &client);
    int others = 0;
    for (int i = 0; i < columnCount; ++i)
        if (i != stretch) others += int(SendMessageW(handle, LVM_GETCOLUMNWIDTH, i, 0));
    // Never narrower than a name needs: a pane laid out while it had no
    // size yet (a cloned explorer) would otherwise keep a column of width 0.
    SendMessageW(handle, LVM_SETCOLUMNWIDTH, stretch, std::max(scaleX(120), int(client.right) - others));
}

LRESULT listview::windowProc(UINT message, WPARAM, LPARAM) {
    if (message == WM_SETCURSOR && busy->load()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return 1;
    }
    return 0;
}
