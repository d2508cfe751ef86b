// System-folder-only DLL loading.
#include "ext/systemLibrary.h"

// Restricts the search to System32; a null name gives null.
HMODULE loadSystemLibrary(const WCHAR* name) {
    if (!name) return nullptr;
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}
