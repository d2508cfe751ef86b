// The plug-in the GUI tests load (never shipped). It answers private
// command ids sent to the main window: open a Local session, install a
// receive filter that drops, replaces or answers with broken lengths,
// remove it, send formatted text, disconnect and connect, hand over an
// SSH2 session, add a button-bar button, report the active session. It writes what it saw, one line
// per event, to a report file beside itself (its own path with ".txt" for
// ".dll"), where the tests read it.
// Built with KP_NO_ENTRY it exports no entry point (a DLL to be skipped).
#include <stdio.h>
#include <string.h>

#include "ext/pluginApi.h"
#include "plugins/test/testPluginCommands.h"
#include "testPluginVariant.h"  // KP_PRODUCT, generated per variant

#ifndef KP_NO_ENTRY
namespace {

char reportPath[MAX_PATH];

KestrumActiveSessionFn activeSession;
KestrumOpenLocalSessionFn openLocalSession;
KestrumSetReceiveFilterFn setReceiveFilter;
KestrumSendTextFn sendTextV;
KestrumMainWindowFn mainWindow;
KestrumTerminalFn connectTerminal;
KestrumTerminalFn disconnectTerminal;
KestrumSetSessionFn setSession;
KestrumSetCloseNotifyFn setCloseNotify;
KestrumAddButtonFn addButton;

// One line appended to the report. Called on the GUI thread and, from the
// filters, on terminal workers; each line is one append.
void report(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    if (n > int(sizeof line) - 2) n = int(sizeof line) - 2;
    line[n++] = '\n';
    HANDLE file = CreateFileA(reportPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, DWORD(n), &written, nullptr);
    CloseHandle(file);
}

// Received bytes as printable text: control bytes as \xNN.
void printable(const unsigned char* data, int length, char* out, int size) {
    int at = 0;
    for (int i = 0; i < length && at < size - 5; ++i) {
        unsigned char c = data[i];
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out[at++] = char(c);
        else
            at += snprintf(out + at, size_t(size - at), "\\x%02x", c);
    }
    out[at] = '\0';
}

int __cdecl dropFilter(HWND, const unsigned char* data, int length, unsigned char**, int*) {
    char text[256];
    printable(data, length, text, sizeof text);
    report("drop %s", text);
    return 1;
}

// Each chunk comes back upper-cased in brackets: "ab" -> "[AB]".
unsigned char replacement[1024];

int __cdecl replaceFilter(HWND, const unsigned char* data, int length, unsigned char** outData, int* outLength) {
    char text[256];
    printable(data, length, text, sizeof text);
    report("replace %s", text);
    if (length > int(sizeof replacement) - 2) length = int(sizeof replacement) - 2;
    int n = 0;
    replacement[n++] = '[';
    for (int i = 0; i < length; ++i) {
        unsigned char c = data[i];
        replacement[n++] = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    }
    replacement[n++] = ']';
    *outData = replacement;
    *outLength = n;
    return 0;
}

// A committed page followed by an inaccessible one: a replacement that
// starts near the end of the first page and claims to run on.
unsigned char* edgePage() {
    static unsigned char* page = nullptr;
    if (!page) {
        page = static_cast<unsigned char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_NOACCESS));
        if (page && VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE)) {
            memset(page, 'e', 4096);
        }
    }
    return page;
}

// Broken answers, one per chunk in turn; every one must leave the program
// running.
int garbageCase = 0;

int __cdecl garbageFilter(HWND, const unsigned char*, int, unsigned char** outData, int* outLength) {
    static unsigned char small[4] = {'g', 'g', 'g', 'g'};
    int which = garbageCase++ % 6;
    switch (which) {
    case 0:  // a small buffer and the largest length there is
        *outData = small;
        *outLength = 0x7fffffff;
        break;
    case 1:  // a pointer into nothing
        *outData = reinterpret_cast<unsigned char*>(16);
        *outLength = 100;
        break;
    case 2:  // a negative length
        *outData = small;
        *outLength = -5;
        break;
    case 3:  // a length without bytes
        *outData = nullptr;
        *outLength = 50;
        break;
    case 4:  // two readable bytes before an inaccessible page, 4096 claimed
        *outData = edgePage() ? edgePage() + 4094 : nullptr;
        *outLength = 4096;
        break;
    default:  // a pointer to the inaccessible page itself
        *outData = edgePage() ? edgePage() + 4096 : nullptr;
        *outLength = 10;
        break;
    }
    report("garbage %d", which);
    return 0;
}

HWND activeTerminal() {
    ActiveSessionRecord record;
    if (!activeSession(&record) || record.tabKind != 1) return nullptr;
    return record.window;
}

int sendText(HWND terminal, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = sendTextV(terminal, format, args);
    va_end(args);
    return n;
}

int __cdecl closeNotify(HWND terminal, int) {
    report("closed %lld", static_cast<long long>(reinterpret_cast<INT_PTR>(terminal)));
    return 0;
}

// Host functions from the worker, for every chunk; the first call reports.
int __cdecl hostCallsFilter(HWND terminal, const unsigned char*, int, unsigned char**, int*) {
    static volatile LONG calls = 0;
    ActiveSessionRecord record;
    int ok = activeSession(&record);
    ok += mainWindow() != nullptr;
    ok += connectTerminal(terminal) >= 0;
    if (InterlockedIncrement(&calls) == 1) report("host-calls %d", ok);
    return 0;
}

void installFilter(const char* name, KestrumReceiveFilter filter) {
    HWND terminal = activeTerminal();
    int result = terminal ? setReceiveFilter(terminal, filter) : 0;
    report("filter %s %d", name, result);
}

int __cdecl commandHook(int commandId) {
    switch (commandId) {
    case testPlugin::kOpenLocal: {
        INT_PTR terminal = openLocalSession(L"Plug-in Local");
        if (terminal) setCloseNotify(reinterpret_cast<HWND>(terminal), &closeNotify);
        report("open %lld", static_cast<long long>(terminal));
        return 0;
    }
    case testPlugin::kHostCallsFilter:
        installFilter("host-calls", &hostCallsFilter);
        return 0;
    case testPlugin::kDropFilter:
        installFilter("drop", &dropFilter);
        return 0;
    case testPlugin::kReplaceFilter:
        installFilter("replace", &replaceFilter);
        return 0;
    case testPlugin::kGarbageFilter:
        installFilter("garbage", &garbageFilter);
        return 0;
    case testPlugin::kClearFilter:
        installFilter("none", nullptr);
        return 0;
    case testPlugin::kSendText: {
        HWND terminal = activeTerminal();
        int n = terminal ? sendText(terminal, "%s-%d:%04x", "fmt", 42, 0xbeef) : -1;
        report("sent %d", n);
        return 0;
    }
    case testPlugin::kDisconnect:
    case testPlugin::kConnect: {
        HWND terminal = activeTerminal();
        bool connect = commandId == testPlugin::kConnect;
        int result = terminal ? (connect ? connectTerminal : disconnectTerminal)(terminal) : -1;
        report("%s %d", connect ? "connect" : "disconnect", result);
        return 0;
    }
    case testPlugin::kSetSshSession: {
        char spec[512] = {}, host[128] = {}, user[128] = {}, password[256] = {};
        int port = 0;
        HWND terminal = activeTerminal();
        int result = -1;
        if (terminal && GetEnvironmentVariableA("KESTRUM_PLUGIN_SSH", spec, sizeof spec) > 0 &&
            sscanf(spec, "%127s %d %127s %255s", host, &port, user, password) == 4) {
            KestrumText h{host, int32_t(strlen(host))}, u{user, int32_t(strlen(user))},
                p{password, int32_t(strlen(password))};
            result = setSession(terminal, &h, port, &u, &p);
        }
        report("session %d", result);
        return 0;
    }
    case testPlugin::kAddButton:
        report("button %d", addButton(L"Plug-in", L"plug<%nprint(6*7)%>", L"from the plug-in"));
        return 0;
    case testPlugin::kReportActive: {
        ActiveSessionRecord record;
        int ok = activeSession(&record);
        report("active %d kind %d protocol %d window %lld", ok, record.tabKind, record.protocol,
               static_cast<long long>(reinterpret_cast<INT_PTR>(record.window)));
        return 0;
    }
    default:
        return -1;
    }
}

// The main window's command-state refreshes: the first one is reported.
int __cdecl updateHook() {
    static bool seen = false;
    if (!seen) report("update");
    seen = true;
    return 0;
}

template <typename F>
F hostFunction(KestrumGetFunction get, unsigned id) {
    return reinterpret_cast<F>(get(id));
}

}  // namespace

extern "C" __declspec(dllexport) int __cdecl KestrumPluginEntry(KestrumGetFunction getFunction, int hostVersionA,
                                                                int hostVersionB) {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&report), &self);
    DWORD n = GetModuleFileNameA(self, reportPath, MAX_PATH - 4);
    if (n < 4) return 0;
    strcpy(reportPath + n - 4, ".txt");

    activeSession = hostFunction<KestrumActiveSessionFn>(getFunction, kHostActiveSession);
    openLocalSession = hostFunction<KestrumOpenLocalSessionFn>(getFunction, kHostOpenLocalSession);
    setReceiveFilter = hostFunction<KestrumSetReceiveFilterFn>(getFunction, kHostSetReceiveFilter);
    sendTextV = hostFunction<KestrumSendTextFn>(getFunction, kHostSendText);
    mainWindow = hostFunction<KestrumMainWindowFn>(getFunction, kHostMainWindow);
    connectTerminal = hostFunction<KestrumTerminalFn>(getFunction, kHostConnect);
    disconnectTerminal = hostFunction<KestrumTerminalFn>(getFunction, kHostDisconnect);
    setSession = hostFunction<KestrumSetSessionFn>(getFunction, kHostSetSession);
    setCloseNotify = hostFunction<KestrumSetCloseNotifyFn>(getFunction, kHostSetCloseNotify);
    addButton = hostFunction<KestrumAddButtonFn>(getFunction, kHostAddButton);
    auto registerHook = hostFunction<KestrumRegisterFn>(getFunction, kHostRegister);
    report("entry %s %d %d unknown-id %d main-window %d", KP_PRODUCT, hostVersionA, hostVersionB,
           getFunction(5) == nullptr ? 0 : 1, mainWindow() == nullptr ? 0 : 1);
    registerHook(kHookCommand, reinterpret_cast<KestrumFunction>(&commandHook));
    registerHook(kHookUpdateUi, reinterpret_cast<KestrumFunction>(&updateHook));
    return 1;
}
#endif
