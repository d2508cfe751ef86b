// Win32LocalFiles: the local-file seam of the transfers on Win32 calls
// (CreateFileW, FindFirstFileW, CreateDirectoryW, DeleteFileW), with the
// explorer's UTF-8 paths converted to UTF-16. Under Winelib glibc's
// fopen cannot open "C:\..." and _stat, _access and _unlink do not exist,
// so the program uses this one; wineg++ only.
#pragma once
#include <memory>

#include "explorer/LocalFiles.h"

std::unique_ptr<LocalFiles> makeWin32LocalFiles();
