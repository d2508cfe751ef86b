// The binary interface between Kestrum and its plug-in DLL: the entry point,
// the numbers of the host functions and hooks, and the records that cross
// the boundary. Compiled by the program (wineg++) and by plug-ins (a
// Windows compiler such as mingw-w64), so it uses only <windows.h> types.
// Every function on either side uses the __cdecl convention, which on
// x86-64 is the Microsoft one (ms_abi) in both compilers.
#pragma once
#include <stdarg.h>
#include <stdint.h>

#include <windows.h>

// The one export the program looks for in each DLL of its folder.
#define KESTRUM_PLUGIN_ENTRY "KestrumPluginEntry"

// A Windows argument list. A compiler for Windows has it as va_list; GCC
// building Winelib code for Linux has the System V va_list, which a Windows
// plug-in cannot produce, and names the Windows one __builtin_ms_va_list.
#if defined(__WINE__) && defined(__GNUC__)
typedef __builtin_ms_va_list KestrumArgs;
#else
typedef va_list KestrumArgs;
#endif

// Host function numbers, handed to getFunction.
enum KestrumHostFunction {
    kHostRegister = 0,           // int (int key, KestrumFunction f): hooks[key] = f; 1
    kHostMainWindow = 1,         // HWND (void): the main window, null before it exists
    kHostEnableToolButton = 2,   // int (int commandId, int enable): TB_ENABLEBUTTON
    kHostActiveSession = 3,      // int (ActiveSessionRecord* out): fills out; 1
    kHostAddButton = 4,          // int (label, script, description): a button-bar button
    kHostOpenLocalSession = 100, // INT_PTR (const WCHAR* title): new tab, the terminal's HWND
    kHostSendText = 101,         // int (HWND, const char* format, KestrumArgs): bytes formatted
    kHostConnect = 102,          // int (HWND)
    kHostDisconnect = 103,       // int (HWND)
    kHostSetSession = 104,       // int (HWND, host, int port, user, password): an SSH2 session
    kHostSetReceiveFilter = 105, // int (HWND, KestrumReceiveFilter)
    kHostSetHook = 106,          // int (HWND, KestrumFunction): stored, never called
    kHostSetCloseNotify = 107,   // int (HWND, KestrumCloseNotify)
};

// Keys of the hooks a plug-in registers with kHostRegister.
enum KestrumHookKey {
    kHookToolbar = 0,  // KestrumToolbarHook: extra tool-bar buttons
    kHookCommand = 1,  // KestrumCommandHook: a WM_COMMAND the main window leaves alone
    kHookUpdateUi = 2, // KestrumUpdateHook: the main window refreshed its command states
};

// The program's 8-bit string object: text in the ANSI code page, not
// necessarily NUL-terminated, owned by whoever made it.
struct KestrumText {
    const char* text;
    int32_t length;
};

// One tool-bar row: a button, or a separator when command is 0. On 64-bit
// Windows the tooltip is a pointer and so the fourth field is 8 bytes.
struct KestrumButtonRow {
    int32_t command;
    int32_t icon;            // icon resource id in the plug-in DLL, 0 for none
    int32_t separatorWidth;  // pixels, separators only
    const WCHAR* tooltip;
};

// What kHostActiveSession reports about the active tab. The strings point
// into the program's memory and stay valid until the next call.
struct ActiveSessionRecord {
    int32_t tabKind;   // 0 no active tab, 1 terminal, 2 SFTP explorer
    int32_t protocol;  // 1 SSH2, 2 Telnet, 3 Serial, 4 Local; 0 without a tab
    HWND window;       // the terminal or explorer window; null without a tab
    KestrumText host;  // SSH2 or Telnet host, else empty
    int16_t port;      // SSH2 or Telnet port
    KestrumText user;      // SSH2 only
    KestrumText password;  // SSH2 only: the stored password
};

typedef void(__cdecl* KestrumFunction)(void);
typedef void*(__cdecl* KestrumGetFunction)(unsigned id);
// hostVersionA = major + 65536 * minor, hostVersionB = build + 65536 * revision
// of the program's file version. Non-zero: the plug-in takes part.
typedef int(__cdecl* KestrumEntry)(KestrumGetFunction getFunction, int hostVersionA, int hostVersionB);

typedef int(__cdecl* KestrumToolbarHook)(int* insertIndex, KestrumButtonRow** buttons, int* count);
typedef int(__cdecl* KestrumCommandHook)(int commandId);  // -1: not handled
typedef int(__cdecl* KestrumUpdateHook)(void);

// Runs on the terminal's worker thread for every received chunk. Non-zero:
// the chunk is dropped. Zero with *outData and *outLength set: those bytes
// are shown instead; they stay the filter's.
typedef int(__cdecl* KestrumReceiveFilter)(HWND terminal, const unsigned char* data, int length,
                                           unsigned char** outData, int* outLength);
// Called as notify(terminal, 1) when the terminal is destroyed.
typedef int(__cdecl* KestrumCloseNotify)(HWND terminal, int closing);

typedef int(__cdecl* KestrumRegisterFn)(int key, KestrumFunction f);
typedef HWND(__cdecl* KestrumMainWindowFn)(void);
typedef int(__cdecl* KestrumEnableToolButtonFn)(int commandId, int enable);
typedef int(__cdecl* KestrumActiveSessionFn)(ActiveSessionRecord* out);
typedef int(__cdecl* KestrumAddButtonFn)(const WCHAR* label, const WCHAR* script, const WCHAR* description);
typedef INT_PTR(__cdecl* KestrumOpenLocalSessionFn)(const WCHAR* title);
typedef int(__cdecl* KestrumSendTextFn)(HWND terminal, const char* format, KestrumArgs args);
typedef int(__cdecl* KestrumTerminalFn)(HWND terminal);  // connect, disconnect
typedef int(__cdecl* KestrumSetSessionFn)(HWND terminal, const KestrumText* host, int port,
                                          const KestrumText* user, const KestrumText* password);
typedef int(__cdecl* KestrumSetReceiveFilterFn)(HWND terminal, KestrumReceiveFilter filter);
typedef int(__cdecl* KestrumSetHookFn)(HWND terminal, KestrumFunction hook);
typedef int(__cdecl* KestrumSetCloseNotifyFn)(HWND terminal, KestrumCloseNotify notify);
