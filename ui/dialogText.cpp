// Dialog control text and state helpers.
#include "ui/dialogText.h"

#include <commdlg.h>

#include "ui/wideText.h"

std::u16string itemText(HWND dialog, int id) { return readWindowText(GetDlgItem(dialog, id)); }

std::u16string trimmedItemText(HWND dialog, int id) { return trimText(itemText(dialog, id)); }

bool isItemChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void showItem(HWND dialog, int id, bool visible) {
    ShowWindow(GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE);
}

namespace {
template <typename Text>
void eraseChars(Text& text) {
    // volatile: the stores must happen although the string dies right after.
    volatile typename Text::value_type* p = &text[0];
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}
}  // namespace

void eraseText(std::u16string& text) { eraseChars(text); }
void eraseText(std::string& text) { eraseChars(text); }

std::u16string askFileName(HWND owner, bool save, const WCHAR* filter, const WCHAR* defaultExt, const WCHAR* title) {
    WCHAR name[MAX_PATH] = L"";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = name;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = defaultExt;
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    return ok ? u16(name) : std::u16string();
}
