// The program's module instance, folders, settings object and log writer.
#include "ui/program.h"

#include <cstring>
#include <memory>

#include "config/PasswordCrypt.h"
#include "config/WindowState.h"
#include "ui/Win32AnsiCodec.h"
#include "ui/scale.h"
#include "ui/userSealer.h"
#include "ui/wideText.h"

namespace {
HINSTANCE gInstance = nullptr;
LoadReport gLoadReport;
// The window state the file holds; only the write at exit changes it.
WindowState gWrittenWindowState;

// A file of the configuration folder the engine reported, as the user
// knows it: %APPDATA%\Kestrum\ and its name.
std::u16string userPath(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
    // name.
    return configFolder() + u"\\" + toWide(path.substr(path.rfind('/') + 1), CP_UTF8);
}

std::u16string unreadableText(const UnreadableConfig& file) {
    std::u16string text = u"Kestrum could not read its settings file\n" + userPath(file.path) + u"\n\n";
    if (!file.keptAs.empty())
        return text + u"The file was kept as\n" + userPath(file.keptAs) +
               u"\n\nKestrum starts with the default settings.";
    return text + u"Kestrum cannot keep the file (" + toWide(std::strerror(file.error), CP_UTF8) +
           u"). It starts with the default settings and will not save them over that file.";
}
}  // namespace

void setProgramInstance(HINSTANCE instance) { gInstance = instance; }

// Before setProgramInstance has run, the handle of the executable stands in.
HINSTANCE programInstance() { return gInstance ? gInstance : GetModuleHandleW(nullptr); }

std::u16string programFolder() {
    WCHAR path[520];
    DWORD n = GetModuleFileNameW(nullptr, path, 520);
    // A full buffer means a truncated path, whose folder could be wrong.
    if (n == 0 || n >= 520) return {};
    std::u16string folder = u16(path);
    size_t cut = folder.rfind(u'\\');
    // C:\Apps\k.exe gives C:\Apps, without a trailing backslash.
    return cut == std::u16string::npos ? folder : folder.substr(0, cut);
}

std::u16string configFolder() {
    WCHAR buffer[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    // When the value does not fit, the call returns the size it needs, which is at least MAX_PATH,
    // and leaves nothing usable in buffer.
    if (n == 0 || n >= MAX_PATH) return {};
    return u16(buffer) + u"\\Kestrum";
}

std::string unixPath(const std::u16string& win32Path) {
    if (win32Path.empty()) return {};
#ifdef __WINE__
    char* name = wine_get_unix_file_name(wz(win32Path));
    if (!name) return {};
    std::string path(name);
    // Wine allocates the name on the process heap, so it is copied and then released with
    // HeapFree, not free.
    HeapFree(GetProcessHeap(), 0, name);
    return path;
#else
    // Built for Windows, the engine opens Windows paths, in UTF-8.
    return toNarrow(win32Path, CP_UTF8);
#endif
}

std::u16string win32Path(const std::string& nativePath) {
    if (nativePath.empty()) return {};
#ifdef __WINE__
    WCHAR* name = wine_get_dos_file_name(nativePath.c_str());
    if (!name) return {};
    std::u16string path = u16(name);
    HeapFree(GetProcessHeap(), 0, name);
    return path;
#else
    return toWide(nativePath, CP_UTF8);
#endif
}

GlobalSettings& settings() {
    // An object made here holds defaults only, and loadProgramSettings then returns without
    // reading the file; start-up must load first.
    if (!gSettings) gSettings = new GlobalSettings(screenDpiX());
    return *gSettings;
}

const ConfigContext& configContext() {
    static const Win32AnsiCodec codec(CP_THREAD_ACP);
    static std::unique_ptr<PasswordKeyPair> keys;
    static ConfigContext context;
    static bool built = false;
    if (!built) {
        built = true;
        context.folder = unixPath(configFolder());
        context.codec = &codec;
        context.dpiY = screenDpiMeasured() ? screenDpiY() : 0;
        if (!context.folder.empty()) {
            keys = std::make_unique<PasswordKeyPair>(passwordKeyPath(context.folder), &userSealer());
            context.keys = keys.get();
        }
    }
    return context;
}

void loadProgramSettings() {
    if (gSettings) return;
    gSettings = new GlobalSettings(screenDpiX());
    gLoadReport = loadSettings(*gSettings, configContext());
    gWrittenWindowState = *gSettings;
}

void reportUnreadableSettings(HWND owner) {
    std::u16string text;
    // Several files share one message box, their texts parted by a blank line.
    for (const UnreadableConfig& file : gLoadReport.unreadable)
        text += (text.empty() ? u"" : u"\n\n") + unreadableText(file);
    if (!text.empty()) MessageBoxW(owner, wz(text), L"Kestrum", MB_OK | MB_ICONWARNING);
}

void saveProgramSettings() {
    if (!gLoadReport.mayWrite()) return;
    if (saveSettings(settings(), configContext())) gWrittenWindowState = settings();
}

void saveChangedSettings() {
    if (!gLoadReport.mayWrite()) return;
    // Written with the layout the file already holds; the window's own stays.
    GlobalSettings& s = settings();
    WindowState& layout = s;
    const WindowState now = layout;
    layout = gWrittenWindowState;
    (void)saveSettings(s, configContext());
    layout = now;
}

FileWriter& logWriter() {
    static const Win32AnsiCodec codec(CP_ACP);
    // Never destroyed: exit stops it explicitly, and a writer thread still
    // running while static objects are torn down must find it intact.
    static FileWriter* writer = new FileWriter(codec);
    return *writer;
}
