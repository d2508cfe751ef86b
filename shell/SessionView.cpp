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
    window* object = cols[index].object;
    cols.erase(cols.begin() + std::ptrdiff_t(index));
    // A terminal's release ends its connection first and deletes the object
    // once the worker has gone; a splitter's deletes it at once.
    if (object) object->release();
}

void SessionView::addPane(pane* added) {
    if (!cols.empty()) {
        auto* bar = new splitter;
        bar->create(instance, parent, splitter::Vertical, kSplitterWidth);
        bar->show(1);
        Column c;
        c.object = bar;
        c.fixed = true;
        c.size = kSplitterWidth;
        cols.push_back(c);
    }
    Column c;
    c.object = added;
    c.content = added;
    cols.push_back(c);
    layout();
}

bool SessionView::removePane(HWND paneWindow) {
    size_t found = cols.size();
    for (size_t i = 0; i < cols.size() && found == cols.size(); ++i)
        if (cols[i].content && cols[i].content->hwnd() == paneWindow) found = i;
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
        bool isBar = c.fixed && c.object && c.object->hwnd() == bar;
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
        if (c.object) c.object->moveTo({x, rect.top, x + c.size, rect.bottom});
        x += c.size;
    }
}

void SessionView::show(int flag) {
    for (Column& c : cols)
        if (c.object) c.object->show(flag);
}

pane* SessionView::firstPane() const { return cols.empty() ? nullptr : cols[0].content; }

pane* SessionView::paneOf(HWND paneWindow) const {
    for (const Column& c : cols)
        if (c.content && c.content->hwnd() == paneWindow) return c.content;
    return nullptr;
}

bool SessionView::containsObject(const window* object) const {
    for (const Column& c : cols)
        if (c.object == object) return true;
    return false;
}

std::vector<pane*> SessionView::panes() const {
    std::vector<pane*> out;
    for (const Column& c : cols)
        if (c.content) out.push_back(c.content);
    return out;
}
