// The session view: columns of panes and splitters, their layout and the
// splitter drag.
#include "shell/SessionView.h"

#include <cstdint>

#include "shell/splitter.h"

SessionView::SessionView(HINSTANCE inst, HWND parentWindow, const RECT& r)
    : instance(inst), parent(parentWindow), rect(r) {}

SessionView::~SessionView() {
    while (!cols.empty()) releaseColumn(cols.size() - 1);
}

void SessionView::releaseColumn(size_t index) {
    std::vector<Pane> panes = std::move(cols[index].panes);
    cols.erase(cols.begin() + std::ptrdiff_t(index));
    // A terminal's release ends its connection first and deletes the object
    // once the worker has gone; a splitter's deletes it at once.
    for (Pane& p : panes)
        if (p.object) p.object->release();
}

void SessionView::addPane(PaneKind kind, window* pane) {
    if (!cols.empty()) {
        auto* bar = new splitter;
        bar->create(instance, parent, splitter::Vertical, kSplitterWidth);
        bar->show(1);
        Column c;
        c.panes.push_back({PaneKind::Splitter, bar});
        c.fixed = true;
        c.size = kSplitterWidth;
        cols.push_back(std::move(c));
    }
    Column c;
    c.panes.push_back({kind, pane});
    cols.push_back(std::move(c));
    layout();
}

bool SessionView::removePane(PaneKind kind, HWND paneWindow) {
    size_t found = cols.size();
    for (size_t i = 0; i < cols.size() && found == cols.size(); ++i)
        for (const Pane& p : cols[i].panes)
            if (p.kind == kind && p.object && p.object->hwnd() == paneWindow) found = i;
    if (found == cols.size()) {
        layout();
        return false;
    }
    if (found == 0) {
        if (cols.size() > 1 && cols[1].fixed) releaseColumn(1);
    } else {
        releaseColumn(found - 1);
        --found;
    }
    releaseColumn(found);
    layout();
    return true;
}

bool SessionView::moveSplitter(HWND bar, int x) {
    int running = rect.left;
    for (size_t i = 0; i < cols.size(); ++i) {
        Column& c = cols[i];
        bool isBar = c.fixed && c.panes.size() == 1 && c.panes[0].object && c.panes[0].object->hwnd() == bar;
        if (isBar && i > 0 && i + 1 < cols.size()) {
            Column& before = cols[i - 1];
            Column& after = cols[i + 1];
            int start = running - before.size;
            int end = running + c.size + after.size;
            // x is the bar's new left edge. Both neighbours keep at least
            // one pixel: a bar dropped at or beyond the right neighbour's
            // outer edge stops with its own width and one pixel before it
            // (without the bar's width the neighbour's size went negative).
            if (x <= start) x = start + 1;
            if (x >= end - c.size) x = end - c.size - 1;
            before.size = x - start;
            after.size = end - x - c.size;
            layout();
            return true;
        }
        running += c.size;
    }
    return false;
}

void SessionView::setRect(const RECT& r) { rect = r; }

void SessionView::layout() {
    if (cols.empty()) return;
    int fixed = 0, flexible = 0, sized = 0, unsized = 0;
    for (const Column& c : cols) {
        if (c.fixed)
            fixed += c.size;
        else if (c.size != 0) {
            flexible += c.size;
            ++sized;
        } else {
            ++unsized;
        }
    }
    int available = (rect.right - rect.left) - fixed;
    int share = sized + unsized ? available / (sized + unsized) : 0;
    for (Column& c : cols) {
        if (c.fixed) continue;
        if (c.size == 0)
            c.size = share;
        else
            // (available - share * unsized) * (size / flexible), truncated
            // toward zero. In integers: in floating point the quotient came
            // out a hair short, so a relayout without any change took a
            // pixel off a column (a 1-pixel column went to 0 and became
            // "unsized").
            c.size = int(int64_t(available - share * unsized) * c.size / flexible);
    }
    int x = rect.left;
    for (Column& c : cols) {
        if (!c.panes.empty() && c.panes[0].object) c.panes[0].object->moveTo({x, rect.top, x + c.size, rect.bottom});
        x += c.size;
    }
}

void SessionView::show(int flag) {
    for (Column& c : cols)
        for (Pane& p : c.panes)
            if (p.object) p.object->show(flag);
}

const Pane* SessionView::firstPane() const {
    if (cols.empty() || cols[0].panes.empty()) return nullptr;
    return &cols[0].panes[0];
}

bool SessionView::contains(PaneKind kind, HWND paneWindow) const {
    for (const Column& c : cols)
        for (const Pane& p : c.panes)
            if (p.kind == kind && p.object && p.object->hwnd() == paneWindow) return true;
    return false;
}

bool SessionView::containsObject(const window* object) const {
    for (const Column& c : cols)
        for (const Pane& p : c.panes)
            if (p.object == object) return true;
    return false;
}

std::vector<Pane> SessionView::panes() const {
    std::vector<Pane> out;
    for (const Column& c : cols)
        for (const Pane& p : c.panes)
            if (p.kind != PaneKind::Splitter) out.push_back(p);
    return out;
}
