// IconCache: the process-wide map from icon resource id to a loaded icon of
// the program. The first size loaded for an id serves every later request;
// handles live as long as the process.
#pragma once
#include <windows.h>

class IconCache {
public:
    // The cached icon for id, else LoadImageW(program instance, id,
    // IMAGE_ICON, size, size, LR_DEFAULTCOLOR), cached when it loaded.
    // Null when the resource is missing.
    static HICON get(int id, int size);
};
