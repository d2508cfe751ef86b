// SessionView: the content of one tab, a horizontal row of columns. Each
// column holds one pane (a terminal, an explorer) or, between two of them,
// a vertical splitter bar of fixed width. The view lays its columns out
// over its rectangle (existing columns keep their proportions, new ones
// get an equal share), resizes the two neighbours of a dragged splitter,
// and releases its panes when they are removed or the view dies. The tab
// area creates the panes; the view owns them from addPane on.
#pragma once
#include <vector>

#include <windows.h>

#include "ui/pane.h"
#include "ui/window.h"

struct Column {
    window* object = nullptr;  // the column's window: its pane or its splitter bar
    pane* content = nullptr;   // the pane; null in a splitter column
    bool fixed = false;        // a splitter column: layout never changes its size
    int size = 0;              // pixel width; 0 = not sized yet
};

class SessionView {
public:
    static constexpr int kSplitterWidth = 5;  // raw pixels

    // parent: the tab control, whose children the panes are; rect in its
    // client coordinates.
    SessionView(HINSTANCE instance, HWND parent, const RECT& rect);
    // Releases every pane.
    ~SessionView();
    SessionView(const SessionView&) = delete;
    SessionView& operator=(const SessionView&) = delete;

    // Appends a pane that the caller created as a child of the parent:
    // after a splitter column when the view already has columns, in a new
    // column of size 0; then lays the view out.
    void addPane(pane* added);
    // Removes the pane with that window handle together with the splitter
    // beside it (the one on its right for the first column, else the one on
    // its left), releasing both, and lays out. False, after the layout,
    // when no pane of the view has that window (a splitter's is none).
    bool removePane(HWND paneWindow);
    // Message 1027 for one of this view's splitters: x in tab-control
    // client coordinates, the bar's new left edge. The splitter's
    // neighbours share their joint width at x, at least one pixel each.
    // False when bar is not in this view.
    bool moveSplitter(HWND bar, int x);

    void setRect(const RECT& rect);
    void layout();
    void show(int flag);  // every pane, splitters included

    // The pane of the first column, or null without columns.
    pane* firstPane() const;
    // The pane whose window that is; null when none of this view's is.
    pane* paneOf(HWND paneWindow) const;
    bool containsObject(const window* object) const;
    // The panes without the splitters, in column order.
    std::vector<pane*> panes() const;
    const std::vector<Column>& columns() const { return cols; }

private:
    void releaseColumn(size_t index);

    HINSTANCE instance;
    HWND parent;
    RECT rect;
    std::vector<Column> cols;
};
