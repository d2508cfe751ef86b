// Messages a pane sends to the tab area that holds it (its parent window).
// Here, in the framework, because the tab area lives in the shell, which
// the panes never include.
#pragma once
#include <windows.h>

namespace tabAreaMessage {
// A pane got the focus: lParam its window object (wParam, once the pane's
// kind, is not read).
constexpr UINT kPaneFocused = 1224;
}  // namespace tabAreaMessage
