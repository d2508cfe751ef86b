// The About dialog: version line, links, licence notices.
#include "shell/dlgAbout.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "ext/systemLibrary.h"
#include "res/resource.h"
#include "ui/ModuleVersion.h"
#include "shell/linkTarget.h"
#include "shell/productLinks.h"
#include "ui/wideText.h"

namespace {

// Builds the About dialog's text when it initialises, then waits for link clicks. The version
// comes from the version resource, the notices from an embedded resource that is appended to a
// fixed list of libraries. Clicks arrive by two routes, from the link controls by control id and
// from the rich edit by character range, and both end in openLink, which checks the target before
// the shell gets it. The control classes must be registered before the dialog is created, so
// doModal does that first.
constexpr int kLinkBuffer = 256;  // a rich-edit link longer than 255 characters is refused

// Ends with an empty line because showLicences appends the notices directly to it.
const char16_t kAcknowledgements[] =
    u"Kestrum is built with the libraries below. Each is named with its home page, followed by its "
    u"copyright and licence notices as Debian distributes them.\r\n\r\n"
    u"libssh2 - https://libssh2.org/\r\n"
    u"OpenSSL - https://www.openssl.org/\r\n"
    u"Lua 5.3 - https://www.lua.org/\r\n"
    u"pugixml (XML reader and writer) - https://pugixml.org/\r\n"
    u"libtelnet - https://github.com/seanmiddleditch/libtelnet\r\n"
    u"zlib - https://zlib.net/\r\n\r\n";

}  // namespace

dlgAbout::dlgAbout(HINSTANCE instance, HWND owner) : dlgBase(instance, owner, IDD_ABOUT) {}

INT_PTR dlgAbout::doModal() {
    // Riched32 is the library the dialog is known by; the 2.0 class it uses
    // (link notifications, URL detection) lives in Riched20.
    loadSystemLibrary(L"Riched32.dll");
    // A dialog template naming an unregistered window class fails to create, so this has to
    // precede the base call.
    loadSystemLibrary(L"Riched20.dll");
    // ICC_LINK_CLASS registers the SysLink class that shows the web and report links.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LINK_CLASS};
    InitCommonControlsEx(&icc);
    return dlgBase::doModal();
}

// Each step runs only if the one before it succeeded, so a module without the resource gives an
// empty string. Resource memory belongs to the module and is not freed here.
std::u16string dlgAbout::licenceNotices(HINSTANCE module) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDR_LICENSES), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    DWORD size = found ? SizeofResource(module, found) : 0;
    if (!bytes || !size) return {};
    // The size is passed explicitly because resource data has no terminating null.
    return toWide(std::string(static_cast<const char*>(bytes), size), CP_UTF8);
}

void dlgAbout::showVersion() {
    ModuleVersion version;
    if (!readModuleVersion(nullptr, version)) return;  // the template's text stays
    WCHAR text[300];
    // wsprintfW does not know the buffer's size, so the name is cut to 200 characters. With 10 for
    // ", Version ", up to 11 for each of four numbers and 3 dots, that makes at most 257 plus the
    // terminator, within 300.
    wsprintfW(text, L"%s, Version %d.%d.%d.%d", wz(version.productName.substr(0, 200)), version.major,
              version.minor, version.build, version.revision);
    SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, text);
}

void dlgAbout::showLinks() {
    const std::u16string report = kReportAddress;
    const struct {
        int id;
        std::u16string target;
        std::u16string shown;
    } links[] = {
        {IDC_ABOUT_WEB_LINK, kHomePage, kHomePage},
        // "mailto:" is not shown.
        {IDC_ABOUT_REPORT_LINK, report, u"Report a problem: " + report.substr(std::min<size_t>(7, report.size()))},
    };
    for (const auto& link : links) {
        HWND control = GetDlgItem(dialog, link.id);
        // A target that openLink would refuse gets no visible control, so the user is not offered
        // a dead link.
        if (!openableLink(link.target)) {
            ShowWindow(control, SW_HIDE);
            continue;
        }
        // The anchor has no href: onNotify picks the target by control id.
        std::u16string markup = u"<a>" + link.shown + u"</a>";
        SetWindowTextW(control, wz(markup));
    }
}

void dlgAbout::showLicences() {
    HWND edit = GetDlgItem(dialog, IDC_ABOUT_LICENSE);
    SendMessageW(edit, EM_EXLIMITTEXT, 0, 1 << 20);
    // Detection and the event mask are set before the text, so URLs are marked as it goes in;
    // without ENM_LINK the control would send no EN_LINK.
    SendMessageW(edit, EM_AUTOURLDETECT, TRUE, 0);
    SendMessageW(edit, EM_SETEVENTMASK, 0, ENM_LINK);
    std::u16string text = kAcknowledgements + licenceNotices(instance);
    SetWindowTextW(edit, wz(text));
}

void dlgAbout::openLink(const std::u16string& target) {
    if (!openableLink(target)) return;
    ShellExecuteW(dialog, L"open", wz(target), nullptr, nullptr, SW_SHOWNORMAL);
}

void dlgAbout::openRichEditLink(const ENLINK& link) {
    LONG length = link.chrg.cpMax - link.chrg.cpMin;
    // Strictly less than the buffer leaves room for the terminator: 255 characters pass, 256 do
    // not. An empty or reversed range is dropped as well.
    if (length <= 0 || length >= kLinkBuffer) return;
    WCHAR buffer[kLinkBuffer] = {};
    TEXTRANGEW range{link.chrg, buffer};
    SendMessageW(link.nmhdr.hwndFrom, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    openLink(u16(buffer));
}

INT_PTR dlgAbout::onNotify(const NMHDR* header) {
    if (!header) return 0;
    // NM_CLICK is the mouse and NM_RETURN the Enter key on a focused link.
    if (header->code == UINT(NM_CLICK) || header->code == UINT(NM_RETURN)) {
        if (header->idFrom == IDC_ABOUT_WEB_LINK) openLink(kHomePage);
        if (header->idFrom == IDC_ABOUT_REPORT_LINK) openLink(kReportAddress);
        return 1;
    }
    if (header->code == EN_LINK && header->idFrom == IDC_ABOUT_LICENSE) {
        const auto* link = reinterpret_cast<const ENLINK*>(header);
        // EN_LINK also reports mouse moves and button presses over the link; acting on the release
        // alone opens it once per click.
        if (link->msg == WM_LBUTTONUP) openRichEditLink(*link);
        return 1;
    }
    return 0;
}

INT_PTR dlgAbout::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        showVersion();
        showLinks();
        showLicences();
        // The focus on OK: in the rich edit it would select the whole text
        // and scroll to its end.
        SetFocus(GetDlgItem(dialog, IDOK));
        // Returning 0 tells the dialog manager to leave the focus where it was just set.
        return 0;
    case WM_NOTIFY:
        return onNotify(reinterpret_cast<const NMHDR*>(lParam));
    default:
        return dlgBase::dialogProc(message, wParam, lParam);
    }
}
