// Loading of the Windows DLLs the program needs besides its plug-in (the
// rich-edit library of the About dialog, for one). They come from the
// system folder only: a bare name would send the loader through the
// program's folder and the working directory first, where a planted DLL
// of the same name would win.
#pragma once
#include <windows.h>

// LoadLibraryExW(name, LOAD_LIBRARY_SEARCH_SYSTEM32); null when the system
// folder has no such DLL. name is a file name without a folder.
HMODULE loadSystemLibrary(const WCHAR* name);
