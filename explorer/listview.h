// listview: the report-mode "SysListView32" of an explorer, subclassed so
// that it sees its messages first. It keeps no rows of its own
// (LVS_OWNERDATA): its parent answers LVN_GETDISPINFOW for what it shows. It holds the column layout (the stretch
// column takes what the others leave), the small-icon list keyed by the
// shell's system icon index + 1, and the busy mark: while the explorer's
// worker runs a command the cursor over the list is the wait cursor.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <memory>

#include "ui/IconList.h"
#include "ui/window.h"

class listview : public window {
public:
    struct Column {
        const WCHAR* title;
        int width;  // unscaled; 0 for the stretch column
    };

    // Destroys the control and the image list.
    ~listview() override;
    // Creates the control (WS_BORDER | LVS_SHOWSELALWAYS | LVS_REPORT |
    // LVS_OWNERDATA) under
    // parent, subclasses it, inserts the columns and attaches the icons.
    bool createList(HINSTANCE instance, HWND parent, const Column* columns, int count, int stretch);
    // Moves the control, then gives the stretch column the client width
    // left by the others (never below 0).
    void moveTo(const RECT& r) override;
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    IconList& icons() { return iconList; }
    // Shared with the worker's side of the explorer, which sets it.
    std::shared_ptr<std::atomic<bool>> busyMark() const { return busy; }
    void setBusy(bool on) { busy->store(on); }

private:
    void stretchColumn();

    IconList iconList;
    std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
    int stretch = 0;
    int columnCount = 0;
};
