// tabBar: a SysTabControl32 whose tabs are owner-drawn with a state icon,
// the title and a close button. It owns the per-tab item data, draws the
// items (the parent forwards WM_DRAWITEM), and tracks the mouse over the
// close buttons: a click there does not select the tab but closes it on
// release (closeTab), and moving off the button first cancels.
#pragma once
#include <string>

#include "ui/IconList.h"
#include "ui/window.h"

class tabBar : public window {
public:
    ~tabBar() override;
    // Creates the control (hidden) with the icon list and the tab font and
    // subclasses it.
    void create(HINSTANCE instance, HWND parent) override;
    // Mouse tracking of the close buttons (subclass: non-zero consumes).
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Slot 13: appends a tab titled title with the state icon iconId and the
    // caller's data, selects it and returns its index.
    virtual int addTab(const std::u16string& title, int iconId, void* data);
    // Slot 14: frees the tab's item data, deletes it and selects the tab at
    // the same index or the new last one; returns the selected index.
    virtual int closeTab(int index);

    // WM_DRAWITEM for this control, forwarded by the parent.
    void drawItem(const DRAWITEMSTRUCT& item);

    int count() const;
    int current() const;
    // The caller's data of a tab, null for an index without a tab.
    void* tabData(int index) const;
    // The tab's own title, and the name a user gives it, which from then on
    // outranks the host's titles.
    std::u16string tabTitle(int index) const;
    void setTabTitle(int index, const std::u16string& title);
    // Changes the state icon of a tab and repaints the control.
    void setTabIcon(int index, int iconId);
    // A title the host set shown in place of the tab's own; empty: the
    // tab's own title again.
    void setShownTitle(int index, const std::u16string& hostTitle);
    // The close button of tab index in control client coordinates (the hit
    // area, larger than the drawn icon).
    RECT closeButtonRect(int index) const;

protected:
    // A double click on a tab's title (not on its close button).
    virtual void onTitleDoubleClick(int) {}
    // Whether a tab carries the mark (a strip along its foot).
    virtual bool tabMarked(int) const { return false; }
    // One per tab, in the item's lParam.
    struct TabItem {
        std::u16string title;
        int iconId = 0;
        void* data = nullptr;
        std::u16string hostTitle;  // shown instead of title when not empty
        bool named = false;        // the user named the tab: the host's title stays behind
        const std::u16string& shown() const { return named || hostTitle.empty() ? title : hostTitle; }
    };
    TabItem* item(int index) const;
    // Removes the item and its data. The current tab stays selected when
    // another one goes; when the current one goes, the tab at the same
    // index or the new last one is selected. Returns the selected index
    // (-1 when none is left).
    int deleteTab(int index);
    void repaintItem(int index);
    // Wine's tab control registers no tooltip tools for its tabs, so its
    // tooltip never asks for a text. When the control's tooltip has no tool
    // of its own once there are tabs, the bar keeps one per tab (id = tab
    // index, rect = item rect, text by TTN_GETDISPINFOW) and renews them
    // whenever tabs come, go or move.
    void syncTooltipTools();

    int hoverOnClose = 0;
    int closePressed = 0;
    int hoveredTab = -1;
    RECT hoveredRect = {};
    int mouseTracked = 0;
    IconList icons;
    HFONT font = nullptr;  // created once, never freed
    int ownTools = -1;     // -1 undecided, 0 the control keeps its tools, 1 this bar does
    int toolCount = 0;     // tools this bar registered

private:
    LRESULT onMouseMove(POINT p);
    LRESULT onLButtonDown(POINT p);
    LRESULT onLButtonUp();
    LRESULT onLButtonDoubleClick(POINT p);
    LRESULT onMouseLeave();
    void freeAllItems();
    // Writes the text a tab shows into its item (the tab control sizes by it).
    void showItemText(int index, const TabItem& it);
    // The item rectangle deflated by the edge metrics and trimmed as drawn:
    // below the accent strip of the selected tab, else lowered.
    RECT contentRect(int index, RECT itemRect) const;
};
