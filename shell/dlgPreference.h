// dlgPreference: the modal "Preference" property sheet (command 32772) with
// its pages Font, Line and Operation. It works on a copy of the font taken
// when it opens; each page writes its settings into GlobalSettings on
// Apply or OK, Cancel writes nothing. Nothing is written to the
// configuration file here (that happens at exit).
#pragma once
#include <windows.h>

#include <functional>

class dlgPreference {
public:
    // refreshTerminals runs after the Font or the Line page applied: every
    // open terminal takes the new settings.
    dlgPreference(HINSTANCE instance, HWND owner, std::function<void()> refreshTerminals);
    dlgPreference(const dlgPreference&) = delete;
    dlgPreference& operator=(const dlgPreference&) = delete;

    // PropertySheetW: its result (> 0 when settings were applied), or -1.
    INT_PTR doModal();

private:
    HINSTANCE instance;
    HWND owner;
    std::function<void()> refreshTerminals;
};
