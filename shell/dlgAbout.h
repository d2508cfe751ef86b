// dlgAbout: the About dialog (103). It shows the program icon, the product
// name and version from the program's own version resource, the links to
// the product's web page and to the problem-report address (when the build
// names them), and in a rich edit the acknowledgements and licence notices
// of the libraries the program is built with. Only http, https and mailto
// links are opened.
#pragma once
#include <windows.h>

#include <richedit.h>

#include <string>

#include "ui/dlgBase.h"

class dlgAbout : public dlgBase {
public:
    dlgAbout(HINSTANCE instance, HWND owner);
    // Loads the rich-edit libraries (from the system folder) and runs the
    // dialog; -1 when it cannot be shown.
    INT_PTR doModal() override;
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The licence notices built into the program (resource IDR_LICENSES),
    // empty when the module has none.
    static std::u16string licenceNotices(HINSTANCE instance);

private:
    void showVersion();
    void showLinks();
    void showLicences();
    INT_PTR onNotify(const NMHDR* header);
    // A clicked rich-edit link: refused when longer than the 255 characters
    // its buffer takes, never opened cut.
    void openRichEditLink(const ENLINK& link);
    void openLink(const std::u16string& target);
};
