// Reading a module's version resource.
#include "ui/ModuleVersion.h"

#include <vector>

#include "ui/wideText.h"

// Finds the file a loaded module came from, copies its version resource into a local block and
// reads the numbers and the name out of that block.
bool readModuleVersion(HMODULE module, ModuleVersion& out) {
    WCHAR path[261];
    DWORD n = GetModuleFileNameW(module, path, 261);
    // A return equal to the buffer size means the path was cut short, so it would not name the
    // module's file.
    if (n == 0 || n >= 261) return false;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return false;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    WCHAR* name = nullptr;
    if (!VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductName", reinterpret_cast<void**>(&name),
                        &length) ||
        !name)
        return false;

    // Both pointers lead into block, so the text and numbers are copied out before it is freed. A
    // dwFileVersionMS of 0x00020005 gives major 2, minor 5.
    out.productName = u16(name);
    out.major = HIWORD(fixed->dwFileVersionMS);
    out.minor = LOWORD(fixed->dwFileVersionMS);
    out.build = HIWORD(fixed->dwFileVersionLS);
    out.revision = LOWORD(fixed->dwFileVersionLS);
    return true;
}
