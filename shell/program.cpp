// The program's module instance, folder and settings object.
#include "shell/program.h"

#include "shell/scale.h"
#include "shell/wideText.h"

namespace {
// Keeps the process-wide module handle and hands out the program's folder, worked out anew at each
// call, and the settings object, made on first use.
HINSTANCE gInstance = nullptr;
}

void setProgramInstance(HINSTANCE instance) { gInstance = instance; }

HINSTANCE programInstance() { return gInstance ? gInstance : GetModuleHandleW(nullptr); }

std::u16string programFolder() {
    WCHAR path[520];
    DWORD n = GetModuleFileNameW(nullptr, path, 520);
    // A return of 520 means the path was cut short, so no folder is given rather than a wrong one.
    if (n == 0 || n >= 520) return {};
    std::u16string folder = u16(path);
    size_t cut = folder.rfind(u'\\');
    return cut == std::u16string::npos ? folder : folder.substr(0, cut);
}

GlobalSettings& settings() {
    if (!gSettings) gSettings = new GlobalSettings(screenDpiX());
    return *gSettings;
}
