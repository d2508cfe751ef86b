// The icon cache: a map filled on demand, never emptied.
#include "ui/IconCache.h"

#include <map>

#include "ui/program.h"

namespace {
std::map<int, HICON> gIcons;  // GUI thread only
}

HICON IconCache::get(int id, int size) {
    auto it = gIcons.find(id);
    if (it != gIcons.end()) return it->second;
    auto icon = static_cast<HICON>(
        LoadImageW(programInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (icon) gIcons[id] = icon;
    return icon;
}
