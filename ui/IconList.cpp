// The id-keyed icon image list.
#include "ui/IconList.h"

// Fills one image list and remembers each id's position, so a repeated add returns the first index
// and ignores the new icon; init must come before add, which uses its size and module.
bool IconList::init(HINSTANCE from, int size, std::initializer_list<int> ids) {
    module = from;
    iconSize = size;
    list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 0, 45);
    for (int id : ids) add(id);
    return list != nullptr;
}

int IconList::add(int id, HICON icon, HINSTANCE from) {
    auto it = indexOf.find(id);
    if (it != indexOf.end() && it->second >= 0) return it->second;
    // Only an icon loaded here is destroyed below; one passed in stays the caller's.
    bool loaded = false;
    if (!icon) {
        icon = static_cast<HICON>(LoadImageW(from ? from : module, MAKEINTRESOURCEW(id), IMAGE_ICON, iconSize,
                                             iconSize, LR_DEFAULTCOLOR));
        if (!icon) return -1;
        loaded = true;
    }
    // Index -1 appends instead of replacing.
    int index = ImageList_ReplaceIcon(list, -1, icon);
    if (loaded) DestroyIcon(icon);  // the image list keeps its own copy
    if (index < 0) return -1;
    indexOf[id] = index;
    return index;
}

void IconList::destroy() {
    if (list) ImageList_Destroy(list);
    list = nullptr;
    indexOf.clear();
}
