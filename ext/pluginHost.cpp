// The plug-in host: loading, the host-function table, the hooks and the
// receive-filter adapter.
#include "ext/pluginHost.h"

#include <algorithm>
#include <memory>

#include <commctrl.h>

#include "buttons/buttonMessages.h"
#include "ext/pluginMessages.h"
#include "ext/systemLibrary.h"
#include "ui/guiCall.h"
#include "ui/wideText.h"

namespace {

// Finds one plug-in DLL, calls its entry point and then carries calls in both directions between
// it and the program. loadPlugin stores the shell, startPlugin creates the record, and the entry
// point receives pluginHostFunction, which turns ids into host functions. Those go through hosted
// to the GUI thread, and requests for a terminal continue through toTerminal as window messages.
// In the other direction, activeHook finds what hostRegister stored for pluginToolButtons,
// pluginCommand and pluginUpdateUi. The receive filter uses neither path: it arrives as a context
// pointer and runs on its caller's thread.
std::unique_ptr<PluginRecord> gPlugin;  // GUI thread only
PluginShell* gShell = nullptr;          // set by loadPlugin

// Copies by the stated length, so the text needs no terminator and may contain NULs. A null
// record, a null pointer or a length of zero or less gives an empty string.
std::string narrow(const KestrumText* t) {
    if (!t || !t->text || t->length <= 0) return {};
    return std::string(t->text, size_t(t->length));
}

// ---- the host functions (ids in pluginApi.h) ----
// A plug-in may call any of them from its receive filter, on a connection
// worker, while the tab area and the shell's windows belong to the GUI
// thread: every body runs there (directly when called on it). No exception
// may leave a host function: it is called from the plug-in's module.
template <typename R, typename F>
R hosted(R fallback, F body) {
    R result = fallback;
    try {
        runOnGuiThread([&] {
            try {
                result = body();
            } catch (...) {
                result = fallback;
            }
        });
    } catch (...) {
        return fallback;
    }
    return result;
}

// Plug-in requests reach only live terminals of this program: the numbers
// 2024 to 2031 mean other things to other windows.
LRESULT toTerminal(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return hosted(LRESULT(0), [&] {
        // The check and the send share one body, so no other GUI-thread work can come between them
        // and close the window.
        if (!gShell || !window || !gShell->isTerminal(window)) return LRESULT(0);
        return SendMessageW(window, message, wParam, lParam);
    });
}

int __cdecl hostRegister(int key, KestrumFunction f) {
    return hosted(0, [&] {
        // A second registration of the same key replaces the first.
        if (gPlugin) gPlugin->hooks[key] = reinterpret_cast<void*>(f);
        return 1;
    });
}

HWND __cdecl hostMainWindow() {
    return hosted(HWND(nullptr), [] { return gShell ? gShell->mainWindow() : nullptr; });
}

int __cdecl hostEnableToolButton(int commandId, int enable) {
    return hosted(0, [&] {
        HWND toolbar = gShell ? gShell->toolBarWindow() : nullptr;
        if (!toolbar) return 0;
        return int(
            SendMessageW(toolbar, TB_ENABLEBUTTON, WPARAM(commandId), MAKELPARAM(enable ? TRUE : FALSE, 0)));
    });
}

// The strings handed out by hostActiveSession; valid until its next call.
struct ActiveStrings {
    std::string host, user, password;
} gActive;

KestrumText textOf(const std::string& s) { return {s.c_str(), int32_t(s.size())}; }

int fillActiveSession(ActiveSessionRecord* out) {
    *out = ActiveSessionRecord{};
    // Cleared first, so that a tab with another protocol, or no tab at all, reports empty texts
    // and not the host and password of the previous call.
    gActive = ActiveStrings{};
    int32_t kind = 0;
    HWND window = nullptr;
    SessionInfo session;
    if (gShell && gShell->activeSession(kind, window, session)) {
        out->tabKind = kind;
        // Shifted by one, so the enumerator with value 0 is reported as 1.
        out->protocol = int32_t(session.protocol) + 1;
        out->window = window;
        if (session.protocol == ProtocolKind::SSH2) {
            gActive.host = session.sshHost;
            gActive.user = session.user;
            gActive.password = session.password;
            out->port = int16_t(session.sshPort);
        } else if (session.protocol == ProtocolKind::Telnet) {
            gActive.host = session.telnetHost;
            out->port = int16_t(session.telnetPort);
        }
    }
    // Taken only after the strings have their final values, because a later assignment could move
    // the characters these pointers refer to.
    out->host = textOf(gActive.host);
    out->user = textOf(gActive.user);
    out->password = textOf(gActive.password);
    return 1;
}

int __cdecl hostActiveSession(ActiveSessionRecord* out) {
    if (!out) return 0;
    return hosted(0, [&] { return fillActiveSession(out); });
}

int __cdecl hostAddButton(const WCHAR* label, const WCHAR* script, const WCHAR* description) {
    return hosted(0, [&] {
        HWND bar = gShell ? gShell->buttonBarWindow() : nullptr;
        if (!bar) return 0;
        // Null arguments become empty strings. The record can live on this stack frame because
        // SendMessageW returns only after the window has handled the message.
        ButtonStrings strings{label ? label : L"", script ? script : L"", description ? description : L""};
        ButtonRecordVouch vouch(&strings);
        return int(SendMessageW(bar, buttonBarMessage::kAddButton, reinterpret_cast<WPARAM>(&strings), 0));
    });
}

INT_PTR __cdecl hostOpenLocalSession(const WCHAR* title) {
    return hosted(INT_PTR(0), [&] {
        return gShell ? reinterpret_cast<INT_PTR>(gShell->openLocalSession(u16(title))) : INT_PTR(0);
    });
}

// format and args travel as bare pointers into the plug-in's memory. They stay valid because the
// plug-in's call waits here until the message has been handled.
int __cdecl hostSendText(HWND window, const char* format, KestrumArgs args) {
    if (!format) return 0;
    return int(toTerminal(window, pluginMessage::kSendText, reinterpret_cast<WPARAM>(format),
                          reinterpret_cast<LPARAM>(args)));
}

int __cdecl hostConnect(HWND window) { return int(toTerminal(window, pluginMessage::kConnect)); }
int __cdecl hostDisconnect(HWND window) { return int(toTerminal(window, pluginMessage::kDisconnect)); }

int __cdecl hostSetSession(HWND window, const KestrumText* host, int port, const KestrumText* user,
                           const KestrumText* password) {
    return hosted(0, [&] {
        // The message carries the address of this local, so a receiver that keeps the session has
        // to copy it before it returns.
        SessionInfo session;
        session.protocol = ProtocolKind::SSH2;
        session.sshHost = narrow(host);
        session.sshPort = uint16_t(port);
        session.user = narrow(user);
        session.password = narrow(password);
        return int(toTerminal(window, pluginMessage::kSetSession, reinterpret_cast<WPARAM>(&session)));
    });
}

int __cdecl hostSetReceiveFilter(HWND window, KestrumReceiveFilter filter) {
    return int(toTerminal(window, pluginMessage::kSetReceiveFilter, reinterpret_cast<WPARAM>(filter)));
}

int __cdecl hostSetHook(HWND window, KestrumFunction hook) {
    return int(toTerminal(window, pluginMessage::kSetHook, reinterpret_cast<WPARAM>(hook)));
}

int __cdecl hostSetCloseNotify(HWND window, KestrumCloseNotify notify) {
    return int(toTerminal(window, pluginMessage::kSetCloseNotify, reinterpret_cast<WPARAM>(notify)));
}

template <typename F>
void* fn(F f) {
    return reinterpret_cast<void*>(f);
}

// The hook of key, when the plug-in is accepted and registered one.
void* activeHook(int32_t key) {
    if (!gPlugin || !gPlugin->accepted) return nullptr;
    auto it = gPlugin->hooks.find(key);
    return it == gPlugin->hooks.end() ? nullptr : it->second;
}

// Calls the entry point of the DLL that has one.
void startPlugin(HMODULE module, KestrumEntry entry, PluginShell& shell) {
    // The record has to exist before entry is called, since the entry point registers its hooks
    // through hostRegister, which stores them here.
    gPlugin = std::make_unique<PluginRecord>();
    gPlugin->module = module;
    ModuleVersion own;
    shell.readVersion(nullptr, own);
    ModuleVersion theirs;
    if (shell.readVersion(module, theirs)) {
        gPlugin->productName = theirs.productName;
        gPlugin->version[0] = theirs.major;
        gPlugin->version[1] = theirs.minor;
        gPlugin->version[2] = theirs.build;
        gPlugin->version[3] = theirs.revision;
    }
    // Each value packs two 16-bit parts with the first in the low half: major 2 and minor 5 give 5
    // * 65536 + 2 = 327682.
    int hostVersionA = int(uint32_t(own.major) | uint32_t(own.minor) << 16);
    int hostVersionB = int(uint32_t(own.build) | uint32_t(own.revision) << 16);
    gPlugin->accepted = entry(&pluginHostFunction, hostVersionA, hostVersionB) != 0 ? 1 : 0;
}

}  // namespace

void* __cdecl pluginHostFunction(unsigned id) {
    switch (id) {
    case kHostRegister: return fn(&hostRegister);
    case kHostMainWindow: return fn(&hostMainWindow);
    case kHostEnableToolButton: return fn(&hostEnableToolButton);
    case kHostActiveSession: return fn(&hostActiveSession);
    case kHostAddButton: return fn(&hostAddButton);
    case kHostOpenLocalSession: return fn(&hostOpenLocalSession);
    case kHostSendText: return fn(&hostSendText);
    case kHostConnect: return fn(&hostConnect);
    case kHostDisconnect: return fn(&hostDisconnect);
    case kHostSetSession: return fn(&hostSetSession);
    case kHostSetReceiveFilter: return fn(&hostSetReceiveFilter);
    case kHostSetHook: return fn(&hostSetHook);
    case kHostSetCloseNotify: return fn(&hostSetCloseNotify);
    default: return nullptr;
    }
}

bool loadPlugin(const std::u16string& folder, PluginShell& shell) {
    // Set before any DLL is loaded, because an entry point may already call host functions that
    // ask the shell.
    gShell = &shell;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wz(folder + u"\\*.dll"), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool loaded = false;
    // A continue in this loop jumps to the condition below, so a directory, a failed load or a DLL
    // without the entry point still advances to the next file.
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // By its full path: a bare name would send the loader through the
        // DLL search order.
        std::u16string path = folder + u"\\" + u16(found.cFileName);
        HMODULE module = LoadLibraryW(wz(path));
        if (!module) continue;
        auto entry = reinterpret_cast<KestrumEntry>(
            reinterpret_cast<void*>(GetProcAddress(module, KESTRUM_PLUGIN_ENTRY)));
        if (!entry) {
            FreeLibrary(module);
            continue;
        }
        // The search ends here even when the entry point returns zero: the module stays loaded and
        // the function reports true, while accepted keeps its hooks inactive.
        startPlugin(module, entry, shell);
        loaded = true;
    } while (!loaded && FindNextFileW(search, &found));
    FindClose(search);
    return loaded;
}

const PluginRecord* plugin() { return gPlugin.get(); }

std::u16string pluginTitleSuffix() {
    if (!gPlugin || gPlugin->productName.empty()) return {};
    char numbers[64];
    wsprintfA(numbers, " V%u.%u.%u.%u", unsigned(gPlugin->version[0]), unsigned(gPlugin->version[1]),
              unsigned(gPlugin->version[2]), unsigned(gPlugin->version[3]));
    std::u16string suffix = u" - Powered by " + gPlugin->productName;
    for (const char* c = numbers; *c; ++c) suffix.push_back(char16_t(*c));
    return suffix;
}

bool pluginToolButtons(int& insertIndex, std::vector<KestrumButtonRow>& rows) {
    auto hook = reinterpret_cast<KestrumToolbarHook>(activeHook(kHookToolbar));
    if (!hook) return false;
    int index = 0;
    KestrumButtonRow* buttons = nullptr;
    int count = 0;
    // The outputs are written only after this test, so the caller's values survive a refusal, a
    // null array or a count of zero or less.
    if (!hook(&index, &buttons, &count) || !buttons || count <= 0) return false;
    insertIndex = index;
    // Copies the row structures, so the vector does not depend on the plug-in's array; pointers
    // inside a row would still refer to plug-in memory.
    rows.assign(buttons, buttons + count);
    return true;
}

bool pluginCommand(int commandId, LRESULT& result) {
    auto hook = reinterpret_cast<KestrumCommandHook>(activeHook(kHookCommand));
    if (!hook) return false;
    int answer = hook(commandId);
    // -1 means not handled and leaves result untouched; every other answer, 0 included, counts as
    // handled.
    if (answer == -1) return false;
    result = answer;
    return true;
}

void pluginUpdateUi() {
    auto hook = reinterpret_cast<KestrumUpdateHook>(activeHook(kHookUpdateUi));
    if (hook) hook();
}

namespace {
using CountFormatted = int(__cdecl*)(const char* format, KestrumArgs args);
using PrintFormatted = int(__cdecl*)(char* out, size_t size, const char* format, KestrumArgs args);
struct CrtFormat {
    CountFormatted count = nullptr;
    PrintFormatted print = nullptr;
};

// The Windows C runtime's formatting, which reads a Windows argument list
// (the compiler's own vsnprintf may not).
const CrtFormat& crtFormat() {
    // Runs once, at the first use. A failed load or lookup is remembered as a null pointer, and
    // formatPluginText then returns empty text from that point on.
    static const CrtFormat functions = [] {
        CrtFormat f;
        if (HMODULE crt = loadSystemLibrary(L"msvcrt.dll")) {
            f.count = reinterpret_cast<CountFormatted>(reinterpret_cast<void*>(GetProcAddress(crt, "_vscprintf")));
            f.print = reinterpret_cast<PrintFormatted>(reinterpret_cast<void*>(GetProcAddress(crt, "_vsnprintf")));
        }
        return f;
    }();
    return functions;
}
}  // namespace

// Measures first, then prints into a buffer of the right size. With 10 bytes needed and maxBytes
// 4, n is 4, the buffer holds 5, four bytes are written and the spare one is trimmed. A count of
// zero or a negative error result gives an empty string.
std::string formatPluginText(const char* format, KestrumArgs args, int maxBytes) {
    const CrtFormat& crt = crtFormat();
    if (!format || !crt.count || !crt.print || maxBytes <= 0) return {};
    // A Windows argument list is a plain pointer: each call walks its own copy.
    const int needed = crt.count(format, args);
    if (needed <= 0) return {};
    const size_t n = size_t(std::min(needed, maxBytes));
    std::string out(n + 1, '\0');
    crt.print(&out[0], n, format, args);  // at most n bytes, no terminator when it cuts
    out.resize(n);
    return out;
}

// Walks region by region until end or the first unreadable page. For p = 0x10FF0 and length 0x30,
// end is 0x11020; if readable memory stops at 0x11000, at stops there and the result is 0x10. The
// answer describes the moment of the query: memory freed or reprotected later is not covered.
int32_t readableLength(const void* p, int32_t length) {
    if (!p || length <= 0) return 0;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    auto start = reinterpret_cast<uintptr_t>(p);
    uintptr_t at = start;
    // A range that would wrap past the top of the address space is clamped, otherwise end would
    // lie below start and the loop would not run.
    const uintptr_t end = start + uintptr_t(length) < start ? UINTPTR_MAX : start + uintptr_t(length);
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0) break;
        // PAGE_GUARD is a modifier set beside the access bits, so it needs its own test; touching
        // such a page raises an exception even when its protection is readable.
        if (info.State != MEM_COMMIT || !(info.Protect & readable) || (info.Protect & PAGE_GUARD)) break;
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        // Ends the walk when a region brings no progress, which also covers an end address that
        // wraps around.
        if (regionEnd <= at) break;
        at = regionEnd;
    }
    // The last region may reach beyond the requested range, so the result is limited to end and
    // never exceeds length.
    return int32_t(std::min(at, end) - start);
}

int32_t pluginReceiveFilter(void* context, void* window, const uint8_t* data, int32_t length,
                            uint8_t** outData, int32_t* outLength) {
    auto filter = reinterpret_cast<KestrumReceiveFilter>(context);
    if (!filter) return 0;
    unsigned char* out = nullptr;
    int outLen = 0;
    int result = filter(static_cast<HWND>(window), data, length, &out, &outLen);
    // A non-zero answer goes straight back with outData and outLength unwritten, so the caller may
    // read them only after 0.
    if (result != 0) return result;
    // The cap is applied before the memory check, which also bounds the page walk. A negative
    // outLen passes through min and becomes 0 in readableLength, giving a null replacement.
    int32_t usable = out ? readableLength(out, std::min(outLen, kMaxReplacement)) : 0;
    *outData = usable > 0 ? out : nullptr;
    *outLength = usable;
    return 0;
}
