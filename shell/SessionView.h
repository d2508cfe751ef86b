// SessionView: the content of one tab, a horizontal row of columns. Each
// column holds one pane: a terminal or an explorer, or between two of them
// a vertical splitter bar of fixed width. The view lays its columns out
// over its rectangle (existing columns keep their proportions, new ones
// get an equal share), resizes the two neighbours of a dragged splitter,
// and releases its panes when they are removed or the view dies. The tab
// area creates the panes; the view owns them from addPane on.
#pragma once
#include <vector>

#include <windows.h>

#include "ui/window.h"

// What a pane is; the numbers are the kinds panes report with message 1224.
enum class PaneKind : int { Terminal = 0, Explorer = 1, Splitter = 2 };

struct Pane {
    PaneKind kind = PaneKind::Terminal;
    window* object = nullptr;
};

// The pane commands act on: a terminal or an explorer of the current tab.
struct ActivePane {
    PaneKind kind = PaneKind::Terminal;
    window* object = nullptr;
};

struct Column {
    std::vector<Pane> panes;  // in practice exactly one
    bool fixed = false;       // a splitter column: layout never changes its size
    int size = 0;             // pixel width; 0 = not sized yet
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

    // Appends a terminal or explorer pane that the caller created as a
    // child of the parent: after a splitter column when the view already
    // has columns, in a new column of size 0; then lays the view out.
    void addPane(PaneKind kind, window* pane);
    // Removes the pane with that kind and window handle together with the
    // splitter beside it (the one on its right for the first column, else
    // the one on its left), releasing both, and lays out. False, after the
    // layout, when the view has no such pane.
    bool removePane(PaneKind kind, HWND paneWindow);
    // Message 1027 for one of this view's splitters: x in tab-control
    // client coordinates, the bar's new left edge. The splitter's
    // neighbours share their joint width at x, at least one pixel each.
    // False when bar is not in this view.
    bool moveSplitter(HWND bar, int x);

    void setRect(const RECT& rect);
    void layout();
    void show(int flag);  // every pane, splitters included

    // The first pane of the first column, or null without columns.
    const Pane* firstPane() const;
    bool contains(PaneKind kind, HWND paneWindow) const;
    bool containsObject(const window* object) const;
    // Terminal and explorer panes, in column order.
    std::vector<Pane> panes() const;
    const std::vector<Column>& columns() const { return cols; }

private:
    void releaseColumn(size_t index);

    HINSTANCE instance;
    HWND parent;
    RECT rect;
    std::vector<Column> cols;
};
