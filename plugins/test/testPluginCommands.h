// Private command ids the test plug-in answers when they are sent to the
// main window (WM_COMMAND). Shared by the plug-in and the GUI tests.
#pragma once

namespace testPlugin {
constexpr int kOpenLocal = 40001;      // a Local session in a new tab, titled "Plug-in Local"
constexpr int kDropFilter = 40002;     // active terminal: every chunk dropped
constexpr int kReplaceFilter = 40003;  // active terminal: every chunk upper-cased in brackets
constexpr int kGarbageFilter = 40004;  // active terminal: broken replacement lengths and pointers
constexpr int kClearFilter = 40005;    // active terminal: no filter
constexpr int kSendText = 40006;       // active terminal: "fmt-42:beef" through the argument-list host function
constexpr int kReportActive = 40007;   // the active-session record to the report
constexpr int kDisconnect = 40008;     // active terminal: disconnect through the host
constexpr int kConnect = 40009;        // active terminal: connect through the host
// Active terminal: the SSH2 session that the environment variable
// KESTRUM_PLUGIN_SSH names as "host port user password", through the host.
constexpr int kSetSshSession = 40010;
// Active terminal: a filter that, on the worker, calls host functions for
// every chunk (active session, main window, connect); reports "host-calls".
constexpr int kHostCallsFilter = 40011;
// The button bar's current category: a button "Plug-in" whose script is
// "plug<%nprint(6*7)%>" and whose description is "from the plug-in".
constexpr int kAddButton = 40012;
// Every terminal the plug-in opens reports "closed <window>" from its close
// notification.
}  // namespace testPlugin
