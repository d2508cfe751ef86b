// What every pane reports to the main frame.
#include "ui/pane.h"

#include "ui/UiState.h"

void pane::describe(PaneInfo& out) {
    out.pane = this;
    out.description = description();
    out.state = connState();
    out.hasSelection = hasSelection();
}
