// What an explorer pane reports to the main frame. Apart from explorer.cpp:
// ui/UiState.h and the explorer engine's header both name a ConnectionState.
#include "explorer/explorer.h"
#include "ui/UiState.h"

void explorer::describe(PaneInfo& out) {
    pane::describe(out);
    out.kind = PaneInfo::Explorer;
    out.pane = this;
    out.protocol = session().protocol;
    out.rows = out.cols = 0;
    out.logging = false;
}
