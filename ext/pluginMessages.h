// The messages the plug-in host sends a terminal window for the plug-in's
// requests (numbers fixed), and what their parameters carry. Shared by the
// host (ext/pluginHost.cpp) and the terminal (view/), which answers them;
// the host checks that the window is a live terminal first, since the same
// numbers mean other things to other windows.
#pragma once
#include <windows.h>

#include "ext/pluginApi.h"

namespace pluginMessage {
// wParam const char* format, lParam KestrumArgs (the plug-in's argument
// list): the text formatted like vsprintf is queued; the number of bytes.
constexpr UINT kSendText = 2024;
constexpr UINT kDisconnect = 2025;        // -> 1
constexpr UINT kConnect = 2026;           // -> 1 started or none needed, 0 already running
constexpr UINT kSetSession = 2027;        // wParam const SessionInfo*: copied, sessionSet -> 1
constexpr UINT kSetReceiveFilter = 2028;  // wParam KestrumReceiveFilter (null removes) -> 1
constexpr UINT kSetHook = 2029;           // wParam a plug-in function, stored only -> 1
constexpr UINT kSetCloseNotify = 2030;    // wParam KestrumCloseNotify -> 1
constexpr UINT kErasePassword = 2031;     // the session's password emptied -> 1

// The longest text message 2024 queues; a longer one is cut to it.
constexpr int kMaxSendText = 64 * 1024;
}  // namespace pluginMessage
