// IconList: an image list of square icons of one size (ILC_COLOR32 |
// ILC_MASK, growth 45) with a map from icon resource id to image index, so
// that each id is loaded and appended once. The owner destroys the list
// with destroy() (a list view without LVS_SHAREIMAGELISTS destroys the
// image lists it holds by itself, so only the owner knows).
#pragma once
#include <initializer_list>
#include <map>

#include <windows.h>
#include <commctrl.h>

class IconList {
public:
    IconList() = default;
    IconList(const IconList&) = delete;
    IconList& operator=(const IconList&) = delete;

    // Creates the image list for icons of size x size pixels loaded from
    // module, then adds each id in turn. False when the list cannot be made.
    bool init(HINSTANCE module, int size, std::initializer_list<int> ids = {});
    // The image index of id: the one already mapped, else the icon (the one
    // given, or loaded from `from` or the list's module) appended. -1 when
    // the icon cannot be loaded or appended.
    int add(int id, HICON icon = nullptr, HINSTANCE from = nullptr);
    void destroy();

    HIMAGELIST handle() const { return list; }
    int size() const { return iconSize; }

private:
    HIMAGELIST list = nullptr;
    std::map<int, int> indexOf;
    HINSTANCE module = nullptr;
    int iconSize = 0;
};
