// The plug-in host: finds and loads the one plug-in DLL of the program's
// folder, hands it the host functions by number, keeps the hooks it
// registers and calls them for the main window (tool-bar rows, commands,
// command-state refreshes), and adapts its receive filter to the engine.
// What the host needs from the shell (main window, tab area, tool bar,
// button bar, version resources) comes through PluginShell.
//
// Threads: everything here runs on the GUI thread, except
// pluginReceiveFilter, which the terminal's worker calls. The host
// functions may be called on any thread (a plug-in calls them from its
// receive filter); their bodies run on the GUI thread (ui/guiCall.h).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/SessionInfo.h"
#include "ext/pluginApi.h"
#include "ui/ModuleVersion.h"

// The one plug-in of the process; absent when none was loaded.
struct PluginRecord {
    HMODULE module = nullptr;                   // never unloaded
    std::map<int32_t, void*> hooks;             // function addresses by KestrumHookKey
    int32_t accepted = 0;                       // the entry point returned non-zero
    std::u16string productName;                 // empty when the version resource is unreadable
    uint16_t version[4] = {};                   // major, minor, build, revision
};

// The shell's side of the host functions. Implemented by the shell with
// the main frame; every call comes on the GUI thread unless noted.
class PluginShell {
public:
    virtual ~PluginShell() = default;
    // The main window, or null before it exists.
    virtual HWND mainWindow() = 0;
    // The tool-bar control, or null.
    virtual HWND toolBarWindow() = 0;
    // The button bar's window (message 4024), or null without one.
    virtual HWND buttonBarWindow() = 0;
    // Whether window is a live terminal pane of this program.
    virtual bool isTerminal(HWND window) = 0;
    // The active tab: kind 0 none, 1 terminal, 2 explorer; its pane's
    // window and a copy of its session. False without an active tab.
    virtual bool activeSession(int32_t& kind, HWND& window, SessionInfo& session) = 0;
    // Opens a Local session titled title in a new tab; the terminal's window
    // or null.
    virtual HWND openLocalSession(const std::u16string& title) = 0;
    // A module's version resource (null: the program).
    virtual bool readVersion(HMODULE module, ModuleVersion& out) = 0;
};

// Loading, once at start-up before the main window exists: every "*.dll"
// of folder in the order the file system lists them, each loaded by its
// full path; the first one that exports KESTRUM_PLUGIN_ENTRY becomes the
// plug-in and its entry point is called; the others are freed. shell must
// outlive the process's use of the plug-in. True when a plug-in was loaded.
bool loadPlugin(const std::u16string& folder, PluginShell& shell);

// The loaded plug-in, or null.
const PluginRecord* plugin();

// " - Powered by <product> V<major>.<minor>.<build>.<revision>" for a loaded
// plug-in that names a product, else empty.
std::u16string pluginTitleSuffix();

// Hook 0: the plug-in's extra tool-bar rows and their insert position.
// False when there is no accepted plug-in, no such hook, or it declined.
bool pluginToolButtons(int& insertIndex, std::vector<KestrumButtonRow>& rows);
// Hook 1 for a command the main window does not handle itself: true with
// result set when the plug-in handled it (its answer was not -1).
bool pluginCommand(int commandId, LRESULT& result);
// Hook 2, after the main window refreshed its command states.
void pluginUpdateUi();

// The text of message 2024: format and the plug-in's Windows argument list
// formatted like vsprintf (floating point included, by the C runtime of the
// system folder), cut to at most maxBytes bytes. Empty when nothing was
// formatted.
std::string formatPluginText(const char* format, KestrumArgs args, int maxBytes);

// The host function of an id (what getFunction hands out); null for an id
// that is not listed.
void* __cdecl pluginHostFunction(unsigned id);

// The engine's receive filter (TerminalConnection::ReceiveFilter) for a
// plug-in filter, which comes as context. The plug-in's answer is checked
// before the engine sees it: a replacement is cut to the bytes that are
// really readable at outData (none: no replacement) and to at most
// kMaxReplacement bytes, so a filter that returns a wrong length cannot
// crash the program or stall it under the buffer lock.
int32_t pluginReceiveFilter(void* context, void* window, const uint8_t* data, int32_t length,
                            uint8_t** outData, int32_t* outLength);
constexpr int32_t kMaxReplacement = 1 << 20;

// How many of the length bytes from p can be read without a fault: the
// committed, readable, unguarded pages that follow p without a gap, as
// VirtualQuery sees them. Memory that Wine does not manage (mapped by
// native Unix code) counts as unreadable; a plug-in's heap and image are
// Windows memory.
int32_t readableLength(const void* p, int32_t length);
