// The session wizard's sheet and its five pages. Each page is a dlgBase
// bound through the page router; navigation returns the next page's dialog
// id, and the buttons follow what the page holds.
#include "sessions/sessionWizard.h"

#include <algorithm>

#include <commctrl.h>

#include <vector>

#include "res/resource.h"
#include "sessions/defaultSessionName.h"
#include "sessions/sessionLists.h"
#include "sessions/sshLoginFields.h"
#include "ui/dialogText.h"
#include "ui/dlgBase.h"
#include "ui/wideText.h"

namespace {

// PSM_SETWIZBUTTONS flags: Back 1, Next 2, Finish 4, Cancel 16.
constexpr LPARAM kNextCancel = 18;
constexpr LPARAM kBackNextCancel = 19;
// Neither Next nor Finish: the pages show this while a required field is missing or unusable.
constexpr LPARAM kBackCancel = 17;
constexpr LPARAM kBackFinishCancel = 21;

class wizardPage : public dlgBase {
public:
    wizardPage(sessionWizard& wizard, WORD id, const WCHAR* headerTitle, const WCHAR* headerSubtitle)
        : dlgBase(wizard.instance, wizard.owner, id), wizard(wizard), title(headerTitle), subtitle(headerSubtitle) {}

    PROPSHEETPAGEW sheetPage() {
        PROPSHEETPAGEW p{};
        p.dwSize = sizeof p;
        p.dwFlags = PSP_USETITLE | PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
        p.hInstance = instance;
        p.pszTemplate = MAKEINTRESOURCEW(templateId);
        p.pfnDlgProc = pageRouter;
        p.pszTitle = L"New session wizard";
        p.pszHeaderTitle = title;
        p.pszHeaderSubTitle = subtitle;
        // The sheet keeps this raw pointer, so the page object must outlive the sheet. The cast to
        // dlgBase* comes first because the integer loses the type, and a reader expecting the base
        // class needs the base's address.
        p.lParam = reinterpret_cast<LPARAM>(static_cast<dlgBase*>(this));
        return p;
    }

    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_INITDIALOG:
            onInit();
            return 1;
        case WM_COMMAND:
            if (HIWORD(wParam) == EN_CHANGE) onEditChanged();
            if (HIWORD(wParam) == BN_CLICKED && onSshLoginCommand(dialog, LOWORD(wParam))) return 1;
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY:
            return onNotify(reinterpret_cast<const NMHDR*>(lParam));
        default:
            return 0;
        }
    }

protected:
    virtual void onInit() {}
    virtual void onSetActive() {}
    virtual void onEditChanged() {}
    virtual void onCommand(WORD, WORD) {}
    // The dialog id of the page that follows; 0 stays.
    virtual WORD onNext() { return 0; }
    virtual WORD onBack() { return IDD_WIZARD_PROTOCOL; }
    virtual bool onFinish() { return true; }

    // Posted rather than sent, so the sheet changes its buttons after it has finished the
    // notification being handled.
    void setButtons(LPARAM flags) { PostMessageW(GetParent(dialog), PSM_SETWIZBUTTONS, 0, flags); }
    // A dialog procedure's return value only says that the message was handled; the sheet reads
    // the actual result from DWLP_MSGRESULT.
    INT_PTR answer(LONG_PTR result) {
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
        return 1;
    }

    sessionWizard& wizard;

private:
    INT_PTR onNotify(const NMHDR* header) {
        if (!header) return 0;
        switch (header->code) {
        case PSN_SETACTIVE:
            onSetActive();
            return answer(0);
        case PSN_WIZNEXT: {
            const WORD next = onNext();
            // A result of 0 would let the sheet go on to the next page in its own order, so a 0
            // from onNext becomes -1, which keeps the current page.
            return answer(next ? next : -1);
        }
        case PSN_WIZBACK:
            return answer(onBack());
        case PSN_WIZFINISH:
            // Non-zero keeps the sheet open.
            return answer(onFinish() ? 0 : 1);
        default:
            return 0;
        }
    }

    const WCHAR* title;
    const WCHAR* subtitle;
};

class protocolPage : public wizardPage {
public:
    explicit protocolPage(sessionWizard& w)
        : wizardPage(w, IDD_WIZARD_PROTOCOL, L"Choose Protocol", L"how to connect to your remote server?") {}

protected:
    void onInit() override {
        // The order of the names must match the numbers of ProtocolKind: the index is cast to it
        // in onNext, and the session's protocol is used as an index below.
        for (const WCHAR* n : {L"SSH2", L"Telnet", L"Serial"})
            SendDlgItemMessageW(dialog, IDC_PROTOCOL, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
        const int index = int(wizard.session.protocol);
        // A protocol above 2 has no entry in this list, so the page starts on SSH2.
        SendDlgItemMessageW(dialog, IDC_PROTOCOL, CB_SETCURSEL, WPARAM(index <= 2 ? index : 0), 0);
        centreSheet();
    }
    void onSetActive() override { setButtons(kNextCancel); }
    WORD onNext() override {
        LRESULT index = SendDlgItemMessageW(dialog, IDC_PROTOCOL, CB_GETCURSEL, 0, 0);
        if (index < 0 || index > 2) index = 0;
        wizard.session.protocol = ProtocolKind(index);
        if (index == 1) return IDD_WIZARD_TELNET;
        if (index == 2) return IDD_WIZARD_SERIAL;
        return IDD_WIZARD_SSH;
    }

private:
    void centreSheet() {
        HWND sheet = GetParent(dialog);
        RECT r{};
        GetWindowRect(sheet, &r);
        // Screen width minus sheet width, halved: a sheet from 100 to 600 on a 1920-pixel screen
        // gives (100 + 1920 - 600) / 2 = 710.
        const int left = (r.left + GetSystemMetrics(SM_CXSCREEN) - r.right) / 2;
        const int top = (r.top + GetSystemMetrics(SM_CYSCREEN) - r.bottom) / 2;
        SetWindowPos(sheet, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
};

// Every parameter page carries the session's "Backspace sends ^H".
void showBackspaceChoice(HWND page, const SessionInfo& s) {
    CheckDlgButton(page, IDC_BACKSPACE_CTRL_H, s.backspaceSendsCtrlH ? BST_CHECKED : BST_UNCHECKED);
}

// SSH2 and Telnet: host and port, for SSH2 also user and explorer.
class hostPage : public wizardPage {
public:
    // One class serves two pages; ssh picks the template, the subtitle and the session fields, and
    // is fixed for the page's life.
    hostPage(sessionWizard& w, bool ssh)
        : wizardPage(w, ssh ? IDD_WIZARD_SSH : IDD_WIZARD_TELNET, L"Protocol Parameter",
                     ssh ? L"Enter SSH2 server parameter" : L"Enter Telnet server parameter"),
          ssh(ssh) {}

protected:
    void onInit() override {
        const SessionInfo& s = wizard.session;
        SetDlgItemTextW(dialog, IDC_HOST, wz(toWide(ssh ? s.sshHost : s.telnetHost, CP_ACP)));
        SetDlgItemTextW(dialog, IDC_PORT, wz(portText(ssh ? s.sshPort : s.telnetPort)));
        if (ssh) {
            SetDlgItemTextW(dialog, IDC_USER, wz(toWide(s.user, CP_ACP)));
            CheckDlgButton(dialog, IDC_OPEN_AS_EXPLORER, s.explorer ? BST_CHECKED : BST_UNCHECKED);
            showSshLoginFields(dialog, s);
        }
        showBackspaceChoice(dialog, s);
        fillTerminalTypes(dialog, s);
    }
    void onSetActive() override { updateButtons(); }
    void onEditChanged() override { updateButtons(); }
    WORD onNext() override {
        if (!complete()) return 0;
        SessionInfo& s = wizard.session;
        const std::string host = toNarrow(trimmedItemText(dialog, IDC_HOST), CP_THREAD_ACP);
        const uint16_t port = parsePort(trimmedItemText(dialog, IDC_PORT));
        if (ssh) {
            s.sshHost = host;
            s.sshPort = port;
            s.user = toNarrow(trimmedItemText(dialog, IDC_USER), CP_THREAD_ACP);
            s.explorer = isItemChecked(dialog, IDC_OPEN_AS_EXPLORER);
            readSshLoginFields(dialog, s);
        } else {
            s.telnetHost = host;
            s.telnetPort = port;
        }
        s.backspaceSendsCtrlH = isItemChecked(dialog, IDC_BACKSPACE_CTRL_H);
        readTerminalType(dialog, s);
        return ssh ? IDD_WIZARD_FORWARDS : IDD_WIZARD_NAME;
    }

private:
    // A port that reads as 0 ("", "x", "99999") can reach nothing.
    bool complete() {
        return !trimmedItemText(dialog, IDC_HOST).empty() && parsePort(trimmedItemText(dialog, IDC_PORT)) != 0;
    }
    void updateButtons() { setButtons(complete() ? kBackNextCancel : kBackCancel); }
    bool ssh;
};

class serialPage : public wizardPage {
public:
    explicit serialPage(sessionWizard& w)
        : wizardPage(w, IDD_WIZARD_SERIAL, L"Protocol Parameter", L"Enter Serial port parameter") {}

protected:
    void onInit() override {
        fillSerialLists(dialog, wizard.session);
        showBackspaceChoice(dialog, wizard.session);
    }
    void onSetActive() override { setButtons(kBackNextCancel); }
    WORD onNext() override {
        readSerialLists(dialog, wizard.session);
        wizard.session.backspaceSendsCtrlH = isItemChecked(dialog, IDC_BACKSPACE_CTRL_H);
        return IDD_WIZARD_NAME;
    }
};

// SSH2: the session's TCP forwards, a list edited with Add and Remove.
class forwardsPage : public wizardPage {
public:
    explicit forwardsPage(sessionWizard& w)
        : wizardPage(w, IDD_WIZARD_FORWARDS, L"Port Forwarding",
                     L"Which TCP ports should the session forward? (none is fine)") {}

protected:
    void onInit() override {
        for (const WCHAR* n : {L"Local (-L)", L"Remote (-R)", L"Dynamic SOCKS (-D)"})
            SendDlgItemMessageW(dialog, IDC_FORWARD_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
        SendDlgItemMessageW(dialog, IDC_FORWARD_KIND, CB_SETCURSEL, 0, 0);
        SetDlgItemTextW(dialog, IDC_FORWARD_LISTEN_HOST, wz(toWide(PortForward().listenHost, CP_ACP)));
        forwards = wizard.session.forwards;
        showList();
        fillJumpHosts();
    }
    void onSetActive() override {
        setButtons(kBackNextCancel);
        updateControls();
    }
    void onEditChanged() override { updateControls(); }
    void onCommand(WORD id, WORD code) override {
        if (id == IDC_FORWARD_KIND && code == CBN_SELCHANGE) updateControls();
        if (id == IDC_FORWARD_LIST && code == LBN_SELCHANGE) updateControls();
        if (id == IDC_FORWARD_ADD && code == BN_CLICKED) add();
        if (id == IDC_FORWARD_REMOVE && code == BN_CLICKED) removeSelected();
    }
    WORD onNext() override {
        keep();
        return IDD_WIZARD_NAME;
    }
    WORD onBack() override {
        keep();
        return IDD_WIZARD_SSH;
    }

private:
    PortForward typed() {
        PortForward f;
        LRESULT kind = SendDlgItemMessageW(dialog, IDC_FORWARD_KIND, CB_GETCURSEL, 0, 0);
        f.kind = ForwardKind(kind >= 0 && kind <= 2 ? kind : 0);
        f.listenHost = toNarrow(trimmedItemText(dialog, IDC_FORWARD_LISTEN_HOST), CP_THREAD_ACP);
        f.listenPort = parsePort(trimmedItemText(dialog, IDC_FORWARD_LISTEN_PORT));
        if (f.kind != ForwardKind::Dynamic) {
            f.destHost = toNarrow(trimmedItemText(dialog, IDC_FORWARD_DEST_HOST), CP_THREAD_ACP);
            f.destPort = parsePort(trimmedItemText(dialog, IDC_FORWARD_DEST_PORT));
        }
        return f;
    }
    void updateControls() {
        const PortForward f = typed();
        const bool dynamic = f.kind == ForwardKind::Dynamic;
        EnableWindow(GetDlgItem(dialog, IDC_FORWARD_DEST_HOST), !dynamic);
        EnableWindow(GetDlgItem(dialog, IDC_FORWARD_DEST_PORT), !dynamic);
        EnableWindow(GetDlgItem(dialog, IDC_FORWARD_ADD), forwardIsComplete(f) && forwards.size() < kMaxForwards);
        EnableWindow(GetDlgItem(dialog, IDC_FORWARD_REMOVE),
                     SendDlgItemMessageW(dialog, IDC_FORWARD_LIST, LB_GETCURSEL, 0, 0) != LB_ERR);
    }
    void showList() {
        SendDlgItemMessageW(dialog, IDC_FORWARD_LIST, LB_RESETCONTENT, 0, 0);
        for (const PortForward& f : forwards)
            SendDlgItemMessageW(dialog, IDC_FORWARD_LIST, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(wz(toWide(forwardText(f), CP_ACP))));
        updateControls();
    }
    void add() {
        const PortForward f = typed();
        if (!forwardIsComplete(f) || forwards.size() >= kMaxForwards) return;
        forwards.push_back(f);
        SetDlgItemTextW(dialog, IDC_FORWARD_LISTEN_PORT, L"");
        SetDlgItemTextW(dialog, IDC_FORWARD_DEST_HOST, L"");
        SetDlgItemTextW(dialog, IDC_FORWARD_DEST_PORT, L"");
        showList();
    }
    void removeSelected() {
        LRESULT at = SendDlgItemMessageW(dialog, IDC_FORWARD_LIST, LB_GETCURSEL, 0, 0);
        if (at == LB_ERR || size_t(at) >= forwards.size()) return;
        forwards.erase(forwards.begin() + at);
        showList();
    }

    void keep() {
        wizard.session.forwards = forwards;
        LRESULT at = SendDlgItemMessageW(dialog, IDC_JUMP_HOST, CB_GETCURSEL, 0, 0);
        wizard.session.jumpHost = at > 0 && size_t(at) <= jumpHosts.size() ? jumpHosts[size_t(at) - 1] : u"";
    }
    // "(none)" first; a jump host no longer among the saved sessions stays
    // listed (and chosen) until the user picks another.
    void fillJumpHosts() {
        jumpHosts = wizard.jumpChoices;
        const std::u16string& chosen = wizard.session.jumpHost;
        if (!chosen.empty() && std::find(jumpHosts.begin(), jumpHosts.end(), chosen) == jumpHosts.end())
            jumpHosts.push_back(chosen);
        SendDlgItemMessageW(dialog, IDC_JUMP_HOST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"(none)"));
        size_t selected = 0;
        for (size_t i = 0; i < jumpHosts.size(); ++i) {
            SendDlgItemMessageW(dialog, IDC_JUMP_HOST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wz(jumpHosts[i])));
            if (jumpHosts[i] == chosen) selected = i + 1;
        }
        SendDlgItemMessageW(dialog, IDC_JUMP_HOST, CB_SETCURSEL, WPARAM(selected), 0);
    }

    std::vector<PortForward> forwards;
    std::vector<std::u16string> jumpHosts;  // the drop-down's items after "(none)"
};

class namePage : public wizardPage {
public:
    explicit namePage(sessionWizard& w)
        : wizardPage(w, IDD_WIZARD_NAME, L"Session Name", L"What name do you want for your session?") {}

protected:
    void onInit() override { fillLineEnds(dialog, wizard.session); }
    void onSetActive() override {
        setButtons(kBackFinishCancel);
        const std::u16string shown =
            wizard.name.empty() ? toWide(defaultSessionName(wizard.session), CP_ACP) : wizard.name;
        SetDlgItemTextW(dialog, IDC_SESSION_NAME, wz(shown));
    }
    void onEditChanged() override {
        setButtons(trimmedItemText(dialog, IDC_SESSION_NAME).empty() ? kBackCancel : kBackFinishCancel);
    }
    WORD onBack() override {
        switch (wizard.session.protocol) {
        case ProtocolKind::Telnet:
            return IDD_WIZARD_TELNET;
        case ProtocolKind::Serial:
            return IDD_WIZARD_SERIAL;
        default:
            return IDD_WIZARD_FORWARDS;
        }
    }
    bool onFinish() override {
        std::u16string typed = trimmedItemText(dialog, IDC_SESSION_NAME);
        if (typed.empty()) return false;  // Finish is disabled then; Enter still arrives
        wizard.name = std::move(typed);
        readLineEnds(dialog, wizard.session);
        if (wizard.session.protocol != ProtocolKind::SSH2) {
            wizard.session.explorer = false;
            wizard.session.forwards.clear();
            wizard.session.jumpHost.clear();
        }
        wizard.finished = true;
        return true;
    }
};

}  // namespace

int sessionWizard::run() {
    finished = false;
    protocolPage protocol(*this);
    hostPage ssh(*this, true);
    forwardsPage forwarding(*this);
    hostPage telnet(*this, false);
    serialPage serial(*this);
    namePage naming(*this);
    PROPSHEETPAGEW pages[] = {protocol.sheetPage(), ssh.sheetPage(), forwarding.sheetPage(), telnet.sheetPage(),
                              serial.sheetPage(), naming.sheetPage()};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_WIZARD97 | PSH_HEADER | PSH_PROPSHEETPAGE;
    header.hwndParent = owner;
    header.hInstance = instance;
    header.pszbmHeader = MAKEINTRESOURCEW(IDB_WIZARD_HEADER);
    header.nPages = sizeof pages / sizeof pages[0];
    header.nStartPage = 0;
    header.ppsp = pages;
    PropertySheetW(&header);
    return finished ? 1 : 2;
}
