// The Preference sheet: the working copy of the font and the three pages.
#include "shell/dlgPreference.h"

#include <commctrl.h>

#include "shell/pageFont.h"
#include "shell/pageLine.h"
#include "shell/pageOperation.h"
#include "ui/program.h"
#include "view/logFont.h"

// Runs the preference pages as one modal sheet. doModal reads the current font and point size,
// hands them to the font page, and passes the refresh callback to the font and line pages.
dlgPreference::dlgPreference(HINSTANCE instance, HWND owner, std::function<void()> refreshTerminals)
    : instance(instance), owner(owner), refreshTerminals(std::move(refreshTerminals)) {}

INT_PTR dlgPreference::doModal() {
    LOGFONTW font = toLogFont(settings().font);
    int pointSize = settings().PointSize;
    pageFont fontPage(font, pointSize, refreshTerminals);
    pageLine linePage(refreshTerminals);
    pageOperation operationPage;
    // The page objects are locals declared before the sheet runs, so they outlive it:
    // PropertySheetW returns after the modal sheet has closed.
    PROPSHEETPAGEW pages[] = {
        fontPage.describe(instance),
        linePage.describe(instance),
        operationPage.describe(instance),
    };

    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USEICONID | PSH_NOCONTEXTHELP;
    header.hwndParent = owner;
    header.hInstance = instance;
    header.pszCaption = L"Preference";
    header.nPages = sizeof pages / sizeof pages[0];
    header.nStartPage = 0;
    header.ppsp = pages;
    return PropertySheetW(&header);
}
