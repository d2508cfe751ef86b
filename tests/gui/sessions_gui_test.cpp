// GUI tests of the session manager pane and the session wizard: the real
// program started from crafted configuration files, its tree view read and
// driven from outside, and the file it writes at exit checked.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include <pugixml.hpp>

#include "tests/gui/ProgramFixture.h"

namespace {

// ---- the session manager ----

namespace sm {
// The session manager's commands and the wizard pages' controls.
constexpr UINT kConnect = ID_SESSION_CONNECT, kRename = ID_SESSION_RENAME,
               kDelete = ID_SESSION_DELETE, kEdit = ID_SESSION_EDIT, kNewSession = ID_SESSION_NEW,
               kNewGroup = ID_SESSION_NEW_GROUP, kCopyInfo = ID_SESSION_COPY_INFO;
constexpr int kProtocol = IDC_PROTOCOL, kHost = IDC_HOST, kPort = IDC_PORT, kUser = IDC_USER,
              kExplorer = IDC_OPEN_AS_EXPLORER, kCom = IDC_COM_PORT, kBaud = IDC_BAUD_RATE,
              kName = IDC_SESSION_NAME;
// The Wizard97 sheet's buttons (comctl32's own ids).
constexpr int kBack = 0x3023, kNext = 0x3024, kFinish = 0x3025;
}  // namespace sm

std::string configWith(const std::string& sessions, bool managerShown = true) {
    return std::string("<Kestrum><View><SessionManager width=\"260\">") +
           (managerShown ? "true" : "false") +
           "</SessionManager></View><Session><group name=\"Sessions\">" + sessions +
           "</group></Session></Kestrum>";
}

std::string sshSession(const std::string& name, const std::string& host, int port,
                       const std::string& user = "") {
    return "<session name=\"" + name + "\"><protocol>SSH2</protocol><host>" + host +
           "</host><port>" + std::to_string(port) + "</port>" +
           (user.empty() ? "" : "<user>" + user + "</user>") + "</session>";
}

// The tree view of the session manager, read and driven from outside.
class KestrumSessions : public ProgramFixture {
protected:
    HWND pane() { return app_->child(L"MySessionFrame"); }
    HWND tree() { return app_->child(WC_TREEVIEWW); }
    HWND paneToolbar() { return FindWindowExW(pane(), nullptr, TOOLBARCLASSNAMEW, nullptr); }
    HTREEITEM next(HTREEITEM item, UINT how) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree(), TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM root() { return next(nullptr, TVGN_ROOT); }
    std::u16string text(HTREEITEM item) { return app_->treeItemText(tree(), item); }

    // "Name[child,child[...]]" of item and everything under it, in the
    // tree's order.
    std::string shape(HTREEITEM item) {
        std::string out = toUtf8(text(item));
        HTREEITEM c = next(item, TVGN_CHILD);
        if (!c) return out;
        out += "[";
        for (bool first = true; c; c = next(c, TVGN_NEXT), first = false)
            out += (first ? "" : ",") + shape(c);
        return out + "]";
    }

    // The item at a path of names from the root ("Sessions/web/db1").
    HTREEITEM find(const std::string& path) {
        HTREEITEM item = root();
        size_t start = 0;
        std::string name;
        for (;;) {
            const size_t slash = path.find('/', start);
            name =
                path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            while (item && toUtf8(text(item)) != name) item = next(item, TVGN_NEXT);
            if (!item || slash == std::string::npos) return item;
            item = next(item, TVGN_CHILD);
            start = slash + 1;
        }
    }

    void select(HTREEITEM item) {
        SendMessageW(tree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    }
    void paneCommand(UINT id) { PostMessageW(pane(), WM_COMMAND, id, 0); }
    bool toolEnabled(UINT id) {
        return (SendMessageW(paneToolbar(), TB_GETSTATE, id, 0) & TBSTATE_ENABLED) != 0;
    }

    // Types into the label edit of the selected item and ends it as
    // TVM_ENDEDITLABELNOW does (Wine reports that end twice).
    void renameSelected(const std::u16string& name, bool viaCommand = true) {
        if (viaCommand) SendMessageW(pane(), WM_COMMAND, sm::kRename, 0);
        HWND edit = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                return (edit = reinterpret_cast<HWND>(
                            SendMessageW(tree(), TVM_GETEDITCONTROL, 0, 0))) != nullptr;
            },
            AppDriver::kTimeout))
            << "no label edit";
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wz(name)));
        SendMessageW(tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
    }

    // Answers the message box titled "Kestrum" with button; its text.
    std::u16string answerBox(int button) {
        HWND box = AppDriver::waitForWindow(L"#32770", L"Kestrum", AppDriver::kTimeout);
        EXPECT_NE(box, nullptr) << "no question";
        if (!box) return {};
        const std::u16string said = messageBoxText(box);
        PostMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
        EXPECT_TRUE(waitUntil([&] { return !IsWindow(box); }, AppDriver::kTimeout));
        return said;
    }

    POINT itemCentre(HTREEITEM item) {
        const RECT r = app_->treeItemRect(tree(), item);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(tree(), &p);
        return p;
    }

    pugi::xml_node savedGroup(pugi::xml_document& doc) {
        EXPECT_TRUE(doc.load_string(readConfig().c_str())) << readConfig();
        return doc.child("Kestrum").child("Session").child("group");
    }

    // The saved session `session` of the group `group` in "Sessions".
    pugi::xml_node savedSession(pugi::xml_document& doc, const char* group, const char* session) {
        return savedGroup(doc)
            .find_child_by_attribute("group", "name", group)
            .find_child_by_attribute("session", "name", session);
    }
};

TEST_F(KestrumSessions, TreeIsShownSortedAndRenameDeleteAndNewGroupReachTheFile) {
    writeConfig(configWith(
        sshSession("beta", "b.example", 22) + sshSession("Alpha", "a.example", 22, "ann") +
        "<group name=\"web\">" + sshSession("www2", "w2", 22) + sshSession("www1", "w1", 2222) +
        "<group name=\"inner\"/></group>" + sshSession("beta", "dup.example", 22)));
    AppDriver& app = launch();
    ASSERT_NE(pane(), nullptr);
    EXPECT_TRUE(IsWindowVisible(pane()));
    EXPECT_EQ(AppDriver::text(pane()), u"Session Manager");
    EXPECT_TRUE(waitUntil([&] { return app.menuState(ID_VIEW_SESSION_MANAGER) & MF_CHECKED; },
                          AppDriver::kTimeout));
    EXPECT_TRUE(app.toolbarState(ID_VIEW_SESSION_MANAGER) & TBSTATE_CHECKED);
    // Sorted by name, groups and sessions mixed; duplicate names kept.
    EXPECT_EQ(shape(root()), "Sessions[Alpha,beta,beta,web[inner,www1,www2]]");
    shoot("session-manager");

    // Tool bar: Edit only on a session, New only on a group, Delete never on the root.
    EXPECT_TRUE(toolEnabled(sm::kConnect));
    EXPECT_TRUE(toolEnabled(sm::kNewSession));
    EXPECT_FALSE(toolEnabled(sm::kEdit));
    EXPECT_FALSE(toolEnabled(sm::kDelete));
    select(find("Sessions/Alpha"));
    EXPECT_TRUE(toolEnabled(sm::kEdit));
    EXPECT_FALSE(toolEnabled(sm::kNewSession));
    EXPECT_FALSE(toolEnabled(sm::kNewGroup));
    EXPECT_TRUE(toolEnabled(sm::kDelete));

    // Rename: blanks are refused, blanks around a name are dropped, a long
    // name is kept whole.
    renameSelected(u"   ");
    EXPECT_EQ(text(find("Sessions/Alpha")), u"Alpha");
    select(find("Sessions/Alpha"));
    renameSelected(u"  gamma\t");
    EXPECT_NE(find("Sessions/gamma"), nullptr) << shape(root());
    // A long name is cut where the label edit stops taking text.
    select(find("Sessions/web/www2"));
    renameSelected(std::u16string(900, u'L'));
    HTREEITEM longItem = next(next(next(find("Sessions/web"), TVGN_CHILD), TVGN_NEXT), TVGN_NEXT);
    EXPECT_GE(text(longItem).size(), 200u) << shape(root());
    EXPECT_EQ(text(longItem), std::u16string(text(longItem).size(), u'L'));
    // The root's label cannot be edited.
    select(root());
    SendMessageW(pane(), WM_COMMAND, sm::kRename, 0);
    EXPECT_EQ(SendMessageW(tree(), TVM_GETEDITCONTROL, 0, 0), 0);

    // Delete asks; Cancel keeps, OK removes the group with everything in it.
    select(find("Sessions/web"));
    paneCommand(sm::kDelete);
    EXPECT_EQ(answerBox(IDCANCEL), u"Do you wish to delete?");
    EXPECT_NE(find("Sessions/web"), nullptr);
    paneCommand(sm::kDelete);
    answerBox(IDOK);
    EXPECT_TRUE(waitUntil([&] { return find("Sessions/web") == nullptr; }, AppDriver::kTimeout));
    // Delete on the root asks and changes nothing.
    select(root());
    paneCommand(sm::kDelete);
    answerBox(IDOK);
    // A renamed item keeps its place until the next start.
    EXPECT_EQ(shape(root()), "Sessions[gamma,beta,beta]");

    // New group: "New Session Group" with its label edit open at once.
    select(root());
    SendMessageW(pane(), WM_COMMAND, sm::kNewGroup, 0);
    EXPECT_EQ(toUtf8(text(next(root(), TVGN_CARET))), "New Session Group");
    renameSelected(u"lab", false);
    EXPECT_EQ(shape(root()), "Sessions[gamma,beta,beta,lab]");
    closeApp();

    // The file written at exit holds the tree as it was left.
    pugi::xml_document doc;
    pugi::xml_node group = savedGroup(doc);
    std::vector<std::string> names;
    for (pugi::xml_node n : group.children())
        names.push_back(std::string(n.name()) + ":" + n.attribute("name").as_string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"group:lab", "session:beta", "session:beta",
                                               "session:gamma"}));
    pugi::xml_node gamma = group.find_child_by_attribute("session", "name", "gamma");
    EXPECT_STREQ(gamma.child("host").text().as_string(), "a.example");
    EXPECT_STREQ(gamma.child("user").text().as_string(), "ann");
}

TEST_F(KestrumSessions, DragAndDropMovesSessionsAndGroupsButNeverIntoThemselves) {
    writeConfig(
        configWith("<group name=\"a\"><group name=\"a1\"><group name=\"a2\"/></group></group>"
                   "<group name=\"b\"/>" +
                   sshSession("s", "moved.example", 2200, "mo")));
    AppDriver& app = launch();
    ASSERT_EQ(shape(root()), "Sessions[a[a1[a2]],b,s]");
    app.bringToFront();
    // A group onto one of its own sub-groups: nothing moves.
    app.leftDrag(itemCentre(find("Sessions/a")), itemCentre(find("Sessions/a/a1/a2")));
    Sleep(300);
    EXPECT_EQ(shape(root()), "Sessions[a[a1[a2]],b,s]");
    // Onto a session: nothing moves.
    app.leftDrag(itemCentre(find("Sessions/b")), itemCentre(find("Sessions/s")));
    Sleep(300);
    EXPECT_EQ(shape(root()), "Sessions[a[a1[a2]],b,s]");
    // A session into a group, then a group into another.
    app.leftDrag(itemCentre(find("Sessions/s")), itemCentre(find("Sessions/b")));
    EXPECT_TRUE(
        waitUntil([&] { return shape(root()) == "Sessions[a[a1[a2]],b[s]]"; }, AppDriver::kTimeout))
        << shape(root());
    app.leftDrag(itemCentre(find("Sessions/a/a1")), itemCentre(find("Sessions/b")));
    EXPECT_TRUE(
        waitUntil([&] { return shape(root()) == "Sessions[a,b[a1[a2],s]]"; }, AppDriver::kTimeout))
        << shape(root());
    shoot("after-drops");
    closeApp();

    pugi::xml_document doc;
    pugi::xml_node b = savedGroup(doc).find_child_by_attribute("group", "name", "b");
    pugi::xml_node s = b.find_child_by_attribute("session", "name", "s");
    EXPECT_STREQ(s.child("host").text().as_string(), "moved.example");
    EXPECT_EQ(s.child("port").text().as_int(), 2200);
    EXPECT_STREQ(s.child("user").text().as_string(), "mo");
    EXPECT_TRUE(b.find_child_by_attribute("group", "name", "a1")
                    .find_child_by_attribute("group", "name", "a2"));
}

TEST_F(KestrumSessions, DoubleClickOpensATabNamedAfterTheItemAndCopyLeavesOutTheUser) {
    // Nobody listens on port 1: the tab opens and its connection fails.
    writeConfig(configWith(
        sshSession("my box", "127.0.0.1", 1, "secretuser") +
        "<session name=\"port 3\"><protocol>Serial</protocol><com>3</com><baudrate>9600</baudrate>"
        "<databits>8</databits><stopbits>0</stopbits><parity>0</parity></session>"));
    AppDriver& app = launch();
    select(find("Sessions/my box"));
    paneCommand(sm::kCopyInfo);
    EXPECT_TRUE(waitUntil(
        [] { return clipboardUnicode() == u"Protocol: SSH2\r\nHost: 127.0.0.1\r\nPort: 1"; },
        AppDriver::kTimeout))
        << toUtf8(clipboardUnicode());
    select(find("Sessions/port 3"));
    paneCommand(sm::kCopyInfo);
    EXPECT_TRUE(waitUntil([] { return clipboardUnicode() == u"Protocol: Serial\r\nHost: COM3"; },
                          AppDriver::kTimeout))
        << toUtf8(clipboardUnicode()) << " " << shape(root());

    app.bringToFront();
    const POINT p = itemCentre(find("Sessions/my box"));
    app.leftDrag(p, p);
    app.leftDrag(p, p);  // two clicks in a row: a double click
    HWND tabs = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (tabs = app.child(WC_TABCONTROLW)) && IsWindowVisible(tabs) &&
                   SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) == 1;
        },
        10000))
        << "no tab";
    struct Block {
        TCITEMW item;
        WCHAR text[256];
    } block{};
    block.item.mask = TCIF_TEXT;
    block.item.cchTextMax = 256;
    app.sendWithBlock(tabs, TCM_GETITEMW, 0, &block, sizeof block, [&](char* remote) {
        block.item.pszText = reinterpret_cast<WCHAR*>(remote + offsetof(Block, text));
    });
    EXPECT_EQ(toUtf8(toU16(block.text)).substr(0, 7), "my box ");  // the tab pads its titles
    closeApp();
}

TEST_F(KestrumSessions, WizardCreatesSsh2TelnetAndSerialSessionsAndEditsOne) {
    writeConfig(configWith(
        "<group name=\"g\">" + sshSession("bastion", "gw.example", 22) +
        "</group>"
        "<session name=\"zero\"><protocol>Serial</protocol><com>0</com><baudrate>9600</baudrate>"
        "<databits>8</databits><stopbits>0</stopbits><parity>0</parity></session>"));
    launch();
    auto openWizard = [&](UINT command) {
        paneCommand(command);
        HWND sheet =
            AppDriver::waitForWindow(L"#32770", L"New session wizard", AppDriver::kTimeout);
        EXPECT_NE(sheet, nullptr) << "no wizard";
        return sheet;
    };
    auto page = [](HWND sheet) {
        return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    };
    auto button = [](HWND sheet, int id) {
        HWND b = GetDlgItem(sheet, id);
        return b && IsWindowVisible(b) && IsWindowEnabled(b);
    };
    auto press = [](HWND sheet, int id) { SendMessageW(GetDlgItem(sheet, id), BM_CLICK, 0, 0); };
    auto set = [](HWND dialog, int id, const char16_t* value) {
        SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wz(value)));
    };
    auto get = [](HWND dialog, int id) {
        WCHAR buffer[512] = {};
        SendMessageW(GetDlgItem(dialog, id), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
        return toU16(buffer);
    };
    auto waitPageWith = [&](HWND sheet, int id) {
        EXPECT_TRUE(
            waitUntil([&] { return GetDlgItem(page(sheet), id) != nullptr; }, AppDriver::kTimeout))
            << "page with " << id;
        return page(sheet);
    };
    auto finish = [&](HWND sheet) {
        ASSERT_TRUE(waitUntil([&] { return button(sheet, sm::kFinish); }, AppDriver::kTimeout));
        press(sheet, sm::kFinish);
        EXPECT_TRUE(waitUntil([&] { return !IsWindow(sheet); }, AppDriver::kTimeout));
    };

    // SSH2 under group g.
    select(find("Sessions/g"));
    HWND sheet = openWizard(sm::kNewSession);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(waitUntil([&] { return button(sheet, sm::kNext) && !button(sheet, sm::kBack); },
                          AppDriver::kTimeout));
    press(sheet, sm::kNext);
    HWND ssh = waitPageWith(sheet, sm::kUser);
    set(ssh, sm::kHost, u"   ");
    EXPECT_TRUE(waitUntil([&] { return !button(sheet, sm::kNext); }, AppDriver::kTimeout))
        << "blank host";
    set(ssh, sm::kHost, u" db.example ");
    set(ssh, sm::kPort, u"22x");
    set(ssh, sm::kUser, u"dba");
    SendMessageW(GetDlgItem(ssh, sm::kExplorer), BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(waitUntil([&] { return button(sheet, sm::kNext); }, AppDriver::kTimeout));
    press(sheet, sm::kNext);
    // The forwards: Add waits for a whole forward; a dynamic one needs no
    // destination; Remove takes the selected line.
    HWND forwards = waitPageWith(sheet, IDC_FORWARD_LIST);
    auto lines = [&] {
        return SendMessageW(GetDlgItem(forwards, IDC_FORWARD_LIST), LB_GETCOUNT, 0, 0);
    };
    auto control = [&](int id) { return IsWindowEnabled(GetDlgItem(forwards, id)) != FALSE; };
    auto clickItem = [&](int id) { SendMessageW(GetDlgItem(forwards, id), BM_CLICK, 0, 0); };
    EXPECT_EQ(get(forwards, IDC_FORWARD_LISTEN_HOST), u"127.0.0.1");
    set(forwards, IDC_FORWARD_LISTEN_PORT, u"8080");
    set(forwards, IDC_FORWARD_DEST_HOST, u"db");
    EXPECT_TRUE(waitUntil([&] { return !control(IDC_FORWARD_ADD); }, AppDriver::kTimeout))
        << "no destination port";
    set(forwards, IDC_FORWARD_DEST_PORT, u"5432");
    EXPECT_TRUE(waitUntil([&] { return control(IDC_FORWARD_ADD); }, AppDriver::kTimeout));
    clickItem(IDC_FORWARD_ADD);
    EXPECT_TRUE(waitUntil([&] { return lines() == 1; }, AppDriver::kTimeout));
    for (const char16_t* port : {u"1080", u"1081"}) {
        SendMessageW(GetDlgItem(forwards, IDC_FORWARD_KIND), CB_SETCURSEL, 2, 0);
        SendMessageW(forwards, WM_COMMAND, MAKEWPARAM(IDC_FORWARD_KIND, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(forwards, IDC_FORWARD_KIND)));
        EXPECT_TRUE(
            waitUntil([&] { return !control(IDC_FORWARD_DEST_HOST); }, AppDriver::kTimeout));
        set(forwards, IDC_FORWARD_LISTEN_PORT, port);
        EXPECT_TRUE(waitUntil([&] { return control(IDC_FORWARD_ADD); }, AppDriver::kTimeout));
        clickItem(IDC_FORWARD_ADD);
    }
    EXPECT_TRUE(waitUntil([&] { return lines() == 3; }, AppDriver::kTimeout));
    EXPECT_FALSE(control(IDC_FORWARD_REMOVE)) << "nothing selected";
    SendMessageW(GetDlgItem(forwards, IDC_FORWARD_LIST), LB_SETCURSEL, 2, 0);
    SendMessageW(forwards, WM_COMMAND, MAKEWPARAM(IDC_FORWARD_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(forwards, IDC_FORWARD_LIST)));
    EXPECT_TRUE(waitUntil([&] { return control(IDC_FORWARD_REMOVE); }, AppDriver::kTimeout));
    clickItem(IDC_FORWARD_REMOVE);
    EXPECT_TRUE(waitUntil([&] { return lines() == 2; }, AppDriver::kTimeout));
    // The jump host: none, or one of the saved SSH2 sessions (the serial one is not offered).
    HWND jump = GetDlgItem(forwards, IDC_JUMP_HOST);
    ASSERT_EQ(SendMessageW(jump, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(jump, CB_GETCURSEL, 0, 0), 0);
    WCHAR choice[64] = {};
    SendMessageW(jump, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(choice));
    EXPECT_EQ(toU16(choice), u"g/bastion");
    SendMessageW(jump, CB_SETCURSEL, 1, 0);
    RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    shoot("wizard-forwards-page");
    press(sheet, sm::kNext);
    HWND name = waitPageWith(sheet, sm::kName);
    EXPECT_TRUE(waitUntil([&] { return get(name, sm::kName) == u"db.example (SSH2)"; },
                          AppDriver::kTimeout));
    RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    shoot("wizard-name-page");
    set(name, sm::kName, u"  ");
    EXPECT_TRUE(waitUntil([&] { return !button(sheet, sm::kFinish); }, AppDriver::kTimeout))
        << "Finish needs a name";
    set(name, sm::kName, u"database");
    finish(sheet);
    EXPECT_NE(find("Sessions/g/database"), nullptr) << shape(root());

    // Telnet, on the root.
    select(root());
    sheet = openWizard(sm::kNewSession);
    SendMessageW(GetDlgItem(page(sheet), sm::kProtocol), CB_SETCURSEL, 1, 0);
    press(sheet, sm::kNext);
    HWND telnet = waitPageWith(sheet, sm::kHost);
    EXPECT_EQ(GetDlgItem(telnet, sm::kUser), nullptr);
    set(telnet, sm::kHost, u"bbs.example");
    set(telnet, sm::kPort, u"2323");
    EXPECT_EQ(SendMessageW(GetDlgItem(telnet, IDC_TERMINAL_TYPE), CB_GETCURSEL, 0, 0), 0);  // linux
    SendMessageW(GetDlgItem(telnet, IDC_TERMINAL_TYPE), CB_SETCURSEL, 1, 0);  // xterm-256color
    press(sheet, sm::kNext);
    name = waitPageWith(sheet, sm::kName);
    EXPECT_TRUE(waitUntil([&] { return get(name, sm::kName) == u"bbs.example (Telnet)"; },
                          AppDriver::kTimeout));
    finish(sheet);

    // Serial, with a typed rate; Back from the name page returns to the serial page.
    select(root());
    sheet = openWizard(sm::kNewSession);
    SendMessageW(GetDlgItem(page(sheet), sm::kProtocol), CB_SETCURSEL, 2, 0);
    press(sheet, sm::kNext);
    HWND serial = waitPageWith(sheet, sm::kCom);
    SendMessageW(GetDlgItem(serial, sm::kCom), CB_SETCURSEL, 4, 0);  // COM5
    set(serial, sm::kBaud, u"12345");
    // Flow control, local echo and the line delay; the line ends on the name page.
    SendMessageW(GetDlgItem(serial, IDC_FLOW_CONTROL), CB_SETCURSEL, 2, 0);  // RTS/CTS
    SendMessageW(GetDlgItem(serial, IDC_LOCAL_ECHO), BM_SETCHECK, BST_CHECKED, 0);
    set(serial, IDC_LINE_DELAY, u"40");
    press(sheet, sm::kNext);
    waitPageWith(sheet, sm::kName);
    press(sheet, sm::kBack);
    waitPageWith(sheet, sm::kCom);
    press(sheet, sm::kNext);
    name = waitPageWith(sheet, sm::kName);
    EXPECT_TRUE(waitUntil([&] { return get(name, sm::kName) == u"COM5"; }, AppDriver::kTimeout));
    SendMessageW(GetDlgItem(name, IDC_LINE_ENDS), CB_SETCURSEL, 1, 0);  // CR
    finish(sheet);

    // Edit the serial session on port 0: COM1 is shown and stored.
    select(find("Sessions/zero"));
    sheet = openWizard(sm::kEdit);
    press(sheet, sm::kNext);
    serial = waitPageWith(sheet, sm::kCom);
    EXPECT_EQ(SendMessageW(GetDlgItem(serial, sm::kCom), CB_GETCURSEL, 0, 0), 0);
    press(sheet, sm::kNext);
    name = waitPageWith(sheet, sm::kName);
    EXPECT_TRUE(waitUntil([&] { return get(name, sm::kName) == u"zero"; }, AppDriver::kTimeout));
    finish(sheet);

    // Cancel changes nothing.
    const std::string before = shape(root());
    select(root());
    sheet = openWizard(sm::kNewSession);
    press(sheet, IDCANCEL);
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(sheet); }, AppDriver::kTimeout));
    EXPECT_EQ(shape(root()), before);
    closeApp();

    pugi::xml_document doc;
    pugi::xml_node top = savedGroup(doc);
    pugi::xml_node db = top.find_child_by_attribute("group", "name", "g")
                            .find_child_by_attribute("session", "name", "database");
    EXPECT_STREQ(db.child("protocol").text().as_string(), "SSH2");
    EXPECT_STREQ(db.child("host").text().as_string(), "db.example");
    EXPECT_EQ(db.child("port").text().as_int(), 22);
    EXPECT_STREQ(db.child("user").text().as_string(), "dba");
    EXPECT_STREQ(db.child("explorer").text().as_string(), "true");
    std::vector<std::string> saved;
    for (pugi::xml_node f : db.child("Forwards").children("Forward"))
        saved.push_back(std::string(f.child("Kind").text().as_string()) + " " +
                        f.child("ListenPort").text().as_string() + " " +
                        f.child("Host").text().as_string() + " " +
                        f.child("Port").text().as_string());
    EXPECT_EQ(saved, (std::vector<std::string>{"L 8080 db 5432", "D 1080  "}));
    EXPECT_FALSE(db.child("TerminalType")) << "a linux session writes no terminal type";
    EXPECT_STREQ(db.child("JumpHost").text().as_string(), "g/bastion");
    EXPECT_FALSE(top.find_child_by_attribute("group", "name", "g")
                     .find_child_by_attribute("session", "name", "bastion")
                     .child("JumpHost"));
    pugi::xml_node bbs = top.find_child_by_attribute("session", "name", "bbs.example (Telnet)");
    EXPECT_STREQ(bbs.child("protocol").text().as_string(), "Telnet");
    EXPECT_EQ(bbs.child("port").text().as_int(), 2323);
    EXPECT_STREQ(bbs.child("TerminalType").text().as_string(), "xterm-256color");
    pugi::xml_node com5 = top.find_child_by_attribute("session", "name", "COM5");
    EXPECT_EQ(com5.child("com").text().as_int(), 5);
    EXPECT_EQ(com5.child("baudrate").text().as_int(), 12345);
    EXPECT_EQ(com5.child("FlowControl").text().as_int(), 2);
    EXPECT_STREQ(com5.child("LocalEcho").text().as_string(), "true");
    EXPECT_EQ(com5.child("PasteLineDelay").text().as_int(), 40);
    EXPECT_STREQ(com5.child("LineEnds").text().as_string(), "CR");
    EXPECT_FALSE(bbs.child("LineEnds")) << "the default is not written";
    EXPECT_EQ(top.find_child_by_attribute("session", "name", "zero").child("com").text().as_int(),
              1);
}

TEST_F(KestrumSessions, QuickConnectSavesIntoTheSelectedGroupOnlyWhenTicked) {
    writeConfig(
        configWith("<group name=\"saved\">" + sshSession("x", "x.example", 22) + "</group>"));
    AppDriver& app = launch();
    auto quickConnect = [&](const char16_t* host, bool save) {
        app.postCommand(ID_CONNECT);
        HWND dialog = AppDriver::waitForWindow(L"#32770", L"Quick Connect", AppDriver::kTimeout);
        ASSERT_NE(dialog, nullptr);
        SendMessageW(GetDlgItem(dialog, sm::kHost), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(wz(host)));
        SendMessageW(GetDlgItem(dialog, sm::kPort), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1"));
        SendMessageW(GetDlgItem(dialog, IDC_SAVE_SESSION), BM_SETCHECK,
                     save ? BST_CHECKED : BST_UNCHECKED, 0);
        PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        EXPECT_TRUE(waitUntil([&] { return !IsWindow(dialog); }, AppDriver::kTimeout));
    };
    // A session selected: saved into its group.
    select(find("Sessions/saved/x"));
    quickConnect(u"127.0.0.1", true);
    EXPECT_TRUE(waitUntil([&] { return find("Sessions/saved/127.0.0.1 (SSH2)") != nullptr; },
                          AppDriver::kTimeout))
        << shape(root());
    // Not ticked: opened, not saved. (The tree view always selects an item
    // when it gets the focus back, so "nothing selected" is not reachable.)
    quickConnect(u"127.0.0.2", false);
    HWND tabs = app.child(WC_TABCONTROLW);
    EXPECT_TRUE(waitUntil([&] { return SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) == 2; },
                          AppDriver::kTimeout));
    EXPECT_EQ(shape(root()), "Sessions[saved[127.0.0.1 (SSH2),x]]");
    closeApp();
    pugi::xml_document doc;
    pugi::xml_node s = savedGroup(doc).child("group").find_child_by_attribute("session", "name",
                                                                              "127.0.0.1 (SSH2)");
    EXPECT_STREQ(s.child("host").text().as_string(), "127.0.0.1");
    EXPECT_EQ(s.child("port").text().as_int(), 1);
}

TEST_F(KestrumSessions, HundredThousandNestedGroupsStartShowAndSaveWithoutLoss) {
    constexpr int kDepth = 100000;
    std::string nested;
    nested.reserve(size_t(kDepth) * 30);
    for (int i = 0; i < kDepth; ++i) nested += "<group name=\"n" + std::to_string(i) + "\">";
    nested += sshSession("bottom", "deep.example", 22);
    for (int i = 0; i < kDepth; ++i) nested += "</group>";
    const std::string longName(3000, 'N');
    writeConfig(configWith(nested + sshSession("top", "top.example", 22) +
                           sshSession(longName, "long.example", 22)));
    launch();
    ASSERT_NE(tree(), nullptr);
    // The shown chain ends in an item that says what is not shown.
    HTREEITEM item = find("Sessions/n0");
    int shownDepth = 0;
    HTREEITEM last = item;
    for (; item; item = next(item, TVGN_CHILD), ++shownDepth) last = item;
    EXPECT_GT(shownDepth, 10);
    EXPECT_LT(shownDepth, 200);
    EXPECT_NE(toUtf8(text(last)).find("nested too deep to show"), std::string::npos)
        << toUtf8(text(last));
    // A move elsewhere in the tree still works.
    select(find("Sessions/top"));
    renameSelected(u"top renamed");
    closeApp();

    std::string saved = readConfig();
    saved = saved.substr(0, saved.find("<ButtonGroup"));  // its categories are groups too
    size_t groups = 0;
    for (size_t at = saved.find("<group"); at != std::string::npos;
         at = saved.find("<group", at + 1))
        ++groups;
    EXPECT_EQ(groups, size_t(kDepth) + 1);
    EXPECT_NE(saved.find("deep.example"), std::string::npos);
    EXPECT_NE(saved.find("top renamed"), std::string::npos);
    EXPECT_NE(saved.find("name=\"n99999\""), std::string::npos);
    EXPECT_NE(saved.find("name=\"" + longName + "\""), std::string::npos);
}

// A change reaches the file within seconds, through the companion, so a
// kill right after it loses nothing; the window state in the file changes
// only at a clean exit.
TEST_F(KestrumSessions, AChangeIsWrittenAtOnceAndSurvivesAKill) {
    writeConfig(
        configWith("<group name=\"saved\">" + sshSession("x", "x.example", 22) + "</group>"));
    AppDriver& app = launch();
    auto fileHas = [&](const std::string& text) {
        return waitUntil([&] { return readConfig().find(text) != std::string::npos; },
                         AppDriver::kTimeout);
    };
    // Hidden menu bar: a running write keeps the file's "Menu".
    app.command(ID_VIEW_MENU);
    select(find("Sessions/saved/x"));
    app.postCommand(ID_CONNECT);
    HWND dialog = AppDriver::waitForWindow(L"#32770", L"Quick Connect", AppDriver::kTimeout);
    ASSERT_NE(dialog, nullptr);
    SendMessageW(GetDlgItem(dialog, sm::kHost), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"added.example"));
    SendMessageW(GetDlgItem(dialog, IDC_TERMINAL_TYPE), CB_SETCURSEL, 1, 0);  // xterm-256color
    SendMessageW(GetDlgItem(dialog, IDC_SAVE_SESSION), BM_SETCHECK, BST_CHECKED, 0);
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(fileHas("added.example")) << readConfig();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(readConfig().c_str()));
    EXPECT_STREQ(doc.child("Kestrum").child("View").child("Menu").text().as_string(), "true");
    EXPECT_NE(readConfig().find("<TerminalType>xterm-256color</TerminalType>"), std::string::npos)
        << readConfig();
    killByPid();

    launch();
    EXPECT_NE(find("Sessions/saved/added.example (SSH2)"), nullptr) << shape(root());
    select(find("Sessions/saved/x"));
    renameSelected(u"renamed");
    ASSERT_TRUE(fileHas("\"renamed\""));
    killByPid();

    launch();
    EXPECT_EQ(shape(root()), "Sessions[saved[added.example (SSH2),renamed]]");
    closeApp();
}

// The filter narrows the tree to matching sessions and their groups; what
// it hides is still saved, and Duplicate works on what it shows.
TEST_F(KestrumSessions, FilterShowsMatchingSessionsAndDuplicateCopiesBesideThem) {
    writeConfig(configWith("<group name=\"web\">" + sshSession("alpha", "a.example", 22, "root") +
                           sshSession("beta", "b.example", 22) + "</group><group name=\"db\">" +
                           sshSession("gamma", "g.example", 22, "alice") + "</group>" +
                           sshSession("delta", "delta.example", 22)));
    launch();
    const std::string all = "Sessions[db[gamma],delta,web[alpha,beta]]";
    ASSERT_EQ(shape(root()), all);
    HWND filter = GetDlgItem(pane(), IDC_SESSION_FILTER);
    ASSERT_NE(filter, nullptr);
    auto filterBy = [&](const WCHAR* text) {
        SendMessageW(filter, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    };
    const struct {
        const WCHAR* text;
        std::string shown;
    } cases[] = {
        {L"ALICE", "Sessions[db[gamma]]"},             // user, any case
        {L"a.example", "Sessions[delta,web[alpha]]"},  // host
        {L"et", "Sessions[web[beta]]"},                // name
        {L"nothing", "Sessions"},
        {L"", all},
    };
    for (const auto& c : cases) {
        filterBy(c.text);
        EXPECT_EQ(shape(root()), c.shown)
            << toUtf8(std::u16string(reinterpret_cast<const char16_t*>(c.text)));
    }

    filterBy(L"alpha");
    select(find("Sessions/web/alpha"));
    paneCommand(ID_SESSION_DUPLICATE);
    ASSERT_TRUE(
        waitUntil([&] { return find("Sessions/web/alpha (2)") != nullptr; }, AppDriver::kTimeout))
        << shape(root());
    // The copy is selected; the original again gets the next free number.
    EXPECT_EQ(text(next(nullptr, TVGN_CARET)), u"alpha (2)");
    select(find("Sessions/web/alpha"));
    paneCommand(ID_SESSION_DUPLICATE);
    ASSERT_TRUE(
        waitUntil([&] { return find("Sessions/web/alpha (3)") != nullptr; }, AppDriver::kTimeout))
        << shape(root());
    // Written while the filter hides the others: they are in the file.
    ASSERT_TRUE(waitUntil([&] { return readConfig().find("alpha (3)") != std::string::npos; },
                          AppDriver::kTimeout));
    for (const char* kept : {"\"beta\"", "\"gamma\"", "\"delta\""})
        EXPECT_NE(readConfig().find(kept), std::string::npos) << kept;
    filterBy(L"");
    EXPECT_EQ(shape(root()), "Sessions[db[gamma],delta,web[alpha,alpha (2),alpha (3),beta]]");
    closeApp();
    pugi::xml_document doc;
    pugi::xml_node copy = savedSession(doc, "web", "alpha (2)");
    EXPECT_STREQ(copy.child("host").text().as_string(), "a.example");
    EXPECT_STREQ(copy.child("user").text().as_string(), "root");
}

// The master password: set from the Operation page, asked at the next
// start (a wrong one again), Cancel keeps the stored password as it was,
// the right one opens the key, and removing it stores the key in the clear.
TEST_F(KestrumSessions, MasterPasswordSetAskedWrongCancelledAndRemoved) {
    // "pw" encrypted with the configuration tests' key_a.pem.
    const std::string storedPw =
        "RpjHi/"
        "MTOY2qJoxu9T3vHMZaIySpPyMpOD0NGmdmiAGTvkVAPl7GZWQOVKQOfC8GyrCxoKe3UobtxFdGdO3uQVBzF+phGqT/"
        "jmgltPqQDP/"
        "kei1ACOSoIWuBfuT90HXGOlHig5MT6nkVjInlJDxmzi8Z3vwTFzP6h25SeoTMXrxITTOqxxS589df8B+"
        "ZQhzdRZCHNTxpQEBhfP3upwoi0L"
        "wmYnBxgousybR5j/MtBckUTK5ObhJWx5hK/cRPaRezQTYsDEK8vel9BE8yWVzrU2SGe0+iBHR6/JK3E60WJt/"
        "He5RCbUS8d8Rn+CEXhoJPw1r"
        "CBXp+JBlljjAJVD5h5A==";
    const std::string key =
        readFileBytes(dosPath(std::string(KESTRUM_CONFIG_FIXTURES) + "/key_a.pem"));
    ASSERT_FALSE(key.empty());
    writeConfig(key, u"kestrum.pem");
    writeConfig(configWith(
        "<session name=\"s\"><protocol>SSH2</protocol><host>h.example</host><port>22</port>"
        "<user>u</user><password>" +
        storedPw + "</password></session>"));
    auto dialog = [](const WCHAR* title) {
        HWND w = AppDriver::waitForWindow(L"#32770", title, AppDriver::kTimeout);
        EXPECT_NE(w, nullptr) << toUtf8(std::u16string(reinterpret_cast<const char16_t*>(title)));
        return w;
    };
    auto setSecret = [](HWND d, int id, const WCHAR* text) {
        SendMessageW(GetDlgItem(d, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    };
    auto press = [](HWND d, int id) {
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
    };
    // The Operation page's button; the dialog it opens.
    auto masterPasswordButton = [&](const WCHAR* expected) {
        app_->postCommand(ID_PREFERENCE);
        HWND sheet = dialog(L"Preference");
        if (!sheet) return std::make_pair(sheet, HWND(nullptr));
        SendMessageW(sheet, PSM_SETCURSEL, 2, 0);
        HWND operation = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        press(operation, IDC_MASTER_PASSWORD_SET);
        return std::make_pair(sheet, dialog(expected));
    };
    auto pemFile = [&] { return readFileBytes(configDir_ + u"\\kestrum.pem"); };

    launch();
    auto [sheet, set] = masterPasswordButton(L"Set Master Password");
    ASSERT_NE(set, nullptr);
    setSecret(set, IDC_NEW_MASTER_PASSWORD, L"m1");
    setSecret(set, IDC_CONFIRM_MASTER_PASSWORD, L"m2");
    press(set, IDOK);
    EXPECT_EQ(toUtf8(answerBox(IDOK)), "The two entries differ.");
    setSecret(set, IDC_CONFIRM_MASTER_PASSWORD, L"m1");
    press(set, IDOK);
    EXPECT_NE(toUtf8(answerBox(IDOK)).find("sealed"), std::string::npos);
    press(sheet, IDCANCEL);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(sheet); }, AppDriver::kTimeout));
    closeApp();
    EXPECT_NE(pemFile().find("-----BEGIN ENCRYPTED PRIVATE KEY-----"), std::string::npos);
    EXPECT_EQ(pemFile().find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    pugi::xml_document doc;
    const std::string sealedText =
        savedGroup(doc).child("session").child("password").text().as_string();
    ASSERT_FALSE(sealedText.empty());

    // Next start: wrong, then Cancel; the stored text stays as it was.
    app_.reset(new AppDriver);
    ASSERT_TRUE(app_->start(exePath_));
    HWND ask = dialog(L"Master Password");
    ASSERT_NE(ask, nullptr);
    setSecret(ask, IDC_MASTER_PASSWORD, L"wrong");
    press(ask, IDOK);
    EXPECT_EQ(toUtf8(answerBox(IDOK)), "Wrong master password.");
    ask = dialog(L"Master Password");
    ASSERT_NE(ask, nullptr);
    press(ask, IDCANCEL);
    ASSERT_NE(app_->waitForFrame(AppDriver::kStartTimeout), nullptr);
    select(find("Sessions/s"));
    renameSelected(u"renamed");  // a write while the key stays sealed
    ASSERT_TRUE(waitUntil([&] { return readConfig().find("\"renamed\"") != std::string::npos; },
                          AppDriver::kTimeout));
    closeApp();
    EXPECT_EQ(savedGroup(doc).child("session").child("password").text().as_string(), sealedText);

    // The right one opens the key: the button goes straight to the new
    // master password, and none stores the key in the clear again.
    app_.reset(new AppDriver);
    ASSERT_TRUE(app_->start(exePath_));
    ask = dialog(L"Master Password");
    ASSERT_NE(ask, nullptr);
    setSecret(ask, IDC_MASTER_PASSWORD, L"m1");
    press(ask, IDOK);
    ASSERT_NE(app_->waitForFrame(AppDriver::kStartTimeout), nullptr);
    std::tie(sheet, set) = masterPasswordButton(L"Set Master Password");
    ASSERT_NE(set, nullptr);
    press(set, IDOK);
    EXPECT_NE(toUtf8(answerBox(IDOK)).find("no master password"), std::string::npos);
    press(sheet, IDCANCEL);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(sheet); }, AppDriver::kTimeout));
    closeApp();
    // Without a master password the key is sealed for the user (DPAPI).
    EXPECT_NE(pemFile().find("-----BEGIN KESTRUM USER-SEALED KEY-----"), std::string::npos);
    EXPECT_EQ(pemFile().find("PRIVATE KEY-----"), std::string::npos);
    EXPECT_FALSE(
        std::string(savedGroup(doc).child("session").child("password").text().as_string()).empty());

    // The same user in a run that read no stored password opens it.
    writeConfig(configWith(""));
    launch();
    auto [lastSheet, setAgain] = masterPasswordButton(L"Set Master Password");
    ASSERT_NE(setAgain, nullptr);
    press(setAgain, IDCANCEL);
    press(lastSheet, IDCANCEL);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(lastSheet); }, AppDriver::kTimeout));
    closeApp();
}

// The OpenSSH client configuration of the profile becomes a new group
// "OpenSSH" each time, never over the one before; what was skipped is said.
TEST_F(KestrumSessions, OpenSshHostsAreImportedIntoANewGroup) {
    WCHAR profile[MAX_PATH] = L"";
    ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
    const std::u16string ssh =
        std::u16string(reinterpret_cast<const char16_t*>(profile)) + u"\\.ssh";
    CreateDirectoryW(wz(ssh), nullptr);
    CreateDirectoryW(wz(ssh + u"\\conf.d"), nullptr);
    ASSERT_TRUE(gui::writeFile(ssh + u"\\config",
                               "Host web\n  HostName web.example\n  Port 2222\n  User root\n"
                               "  IdentityFile ~/.ssh/id_web\n  ProxyJump extra\n"
                               "Include conf.d/*\nHost *\n  User everyone\nMatch all\n"));
    ASSERT_TRUE(gui::writeFile(
        ssh + u"\\conf.d\\extra",
        "Host extra\n  Port none\n  IdentityFile %d/.ssh/%r_%h\n  ProxyJump gw.example\n"));
    // A key in PuTTY's format under an OpenSSH name is told by its content.
    ASSERT_TRUE(gui::writeFile(ssh + u"\\everyone_extra", "PuTTY-User-Key-File-3: ssh-ed25519\n"));
    struct Cleanup {
        std::u16string ssh;
        ~Cleanup() {
            DeleteFileW(wz(ssh + u"\\conf.d\\extra"));
            DeleteFileW(wz(ssh + u"\\everyone_extra"));
            RemoveDirectoryW(wz(ssh + u"\\conf.d"));
            DeleteFileW(wz(ssh + u"\\config"));
            RemoveDirectoryW(wz(ssh));
        }
    } cleanup{ssh};

    writeConfig(configWith("<group name=\"OpenSSH\"/>"));
    launch();
    paneCommand(ID_SESSION_IMPORT_OPENSSH);
    const std::string said = toUtf8(answerBox(IDOK));
    EXPECT_NE(said.find("Imported 2 sessions into the group \"OpenSSH (2)\""), std::string::npos)
        << said;
    EXPECT_NE(said.find("Port \"none\" of extra"), std::string::npos) << said;
    EXPECT_NE(said.find("Match"), std::string::npos) << said;
    EXPECT_NE(said.find("ProxyJump \"gw.example\" of extra left out"), std::string::npos) << said;
    EXPECT_NE(said.find("extra: key file " + toUtf8(ssh) + "\\everyone_extra is a PuTTY key"),
              std::string::npos)
        << said;
    EXPECT_EQ(shape(root()), "Sessions[OpenSSH,OpenSSH (2)[extra,web]]");
    closeApp();
    pugi::xml_document doc;
    pugi::xml_node web = savedSession(doc, "OpenSSH (2)", "web");
    EXPECT_STREQ(web.child("host").text().as_string(), "web.example");
    EXPECT_STREQ(web.child("port").text().as_string(), "2222");
    EXPECT_STREQ(web.child("user").text().as_string(), "root");
    // The key file is kept as the Win32 path of the file ssh would open.
    EXPECT_EQ(web.child("KeyFile").text().as_string(), toUtf8(ssh) + "\\id_web");
    // Its jump host is the imported session in the group as it was placed.
    EXPECT_STREQ(web.child("JumpHost").text().as_string(), "OpenSSH (2)/extra");
    pugi::xml_node extra = savedSession(doc, "OpenSSH (2)", "extra");
    EXPECT_STREQ(extra.child("user").text().as_string(), "everyone");
    EXPECT_STREQ(extra.child("port").text().as_string(), "22");
    EXPECT_FALSE(extra.child("KeyFile"));
}

// PuTTY's saved sessions, loaded into the registry from a file of its
// layout, become a new group "PuTTY"; what cannot be used is said.
TEST_F(KestrumSessions, PuttySessionsAreImportedFromTheRegistry) {
    const WCHAR* const kSessionsKey = L"Software\\SimonTatham\\PuTTY";
    struct Cleanup {
        const WCHAR* key;
        ~Cleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, key); }
    } cleanup{kSessionsKey};
    // An OpenSSH key PuTTY names is kept; a PuTTY key is left out and said.
    writeConfig("-----BEGIN OPENSSH PRIVATE KEY-----\n", u"id_keyed");
    std::string keyed = toUtf8(configDir_) + "\\id_keyed", keyedInReg;
    for (char c : keyed) keyedInReg += c == '\\' ? std::string("\\\\") : std::string(1, c);
    writeConfig(
        "REGEDIT4\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\Default%20Settings]\r\n"
        "\"Protocol\"=\"ssh\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\web%20box]\r\n"
        "\"HostName\"=\"web.example\"\r\n\"PortNumber\"=dword:000008ae\r\n\"Protocol\"=\"ssh\"\r\n"
        "\"UserName\"=\"root\"\r\n\"TerminalType\"=\"xterm\"\r\n"
        "\"PublicKeyFile\"=\"C:\\\\keys\\\\web.ppk\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\keyed]\r\n"
        "\"HostName\"=\"k.example\"\r\n\"PublicKeyFile\"=\"" +
            keyedInReg +
            "\"\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\router]\r\n"
            "\"HostName\"=\"10.0.0.1\"\r\n\"PortNumber\"=dword:00000017\r\n\"Protocol\"="
            "\"telnet\"\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\console]\r\n"
            "\"Protocol\"=\"serial\"\r\n\"SerialLine\"=\"COM3\"\r\n\"SerialSpeed\"=dword:"
            "0001c200\r\n"
            "\"SerialDataBits\"=dword:00000007\r\n\"SerialStopHalfbits\"=dword:00000004\r\n"
            "\"SerialParity\"=dword:00000001\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\raw%20one]\r\n"
            "\"HostName\"=\"r.example\"\r\n\"Protocol\"=\"raw\"\r\n\r\n",
        u"putty.reg");
    std::u16string command = u"regedit.exe /S \"" + configDir_ + u"\\putty.reg\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, const_cast<WCHAR*>(wz(command)), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, AppDriver::kTimeout), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    writeConfig(configWith(""));
    launch();
    paneCommand(ID_SESSION_IMPORT_PUTTY);
    const std::string said = toUtf8(answerBox(IDOK));
    EXPECT_NE(said.find("Imported 4 sessions into the group \"PuTTY\""), std::string::npos) << said;
    EXPECT_NE(said.find("raw one: protocol \"raw\""), std::string::npos) << said;
    EXPECT_NE(said.find("web box: key file C:\\keys\\web.ppk is a PuTTY key"), std::string::npos)
        << said;
    EXPECT_EQ(shape(root()), "Sessions[PuTTY[console,keyed,router,web box]]");
    closeApp();
    pugi::xml_document doc;
    pugi::xml_node group = savedGroup(doc).find_child_by_attribute("group", "name", "PuTTY");
    const struct {
        const char* session;
        const char* field;
        const char* value;
    } fields[] = {
        {"web box", "protocol", "SSH2"},     {"web box", "host", "web.example"},
        {"web box", "port", "2222"},         {"web box", "user", "root"},
        {"router", "protocol", "Telnet"},    {"router", "port", "23"},
        {"console", "protocol", "Serial"},   {"console", "com", "3"},
        {"console", "baudrate", "115200"},   {"console", "databits", "7"},
        {"console", "stopbits", "2"},        {"console", "parity", "1"},
        {"keyed", "KeyFile", keyed.c_str()}, {"web box", "KeyFile", ""},
    };
    for (const auto& f : fields)
        EXPECT_STREQ(group.find_child_by_attribute("session", "name", f.session)
                         .child(f.field)
                         .text()
                         .as_string(),
                     f.value)
            << f.session << " " << f.field;
}

// Export group and Import group through the real file dialogs: the file
// holds the group in the configuration's format, it comes back beside the
// original under a free name and survives a kill right after; a file that
// is no such group is refused and changes nothing.
TEST_F(KestrumSessions, AGroupGoesOutAndComesBackThroughTheFileDialogs) {
    writeConfig(configWith(
        "<group name=\"web\">" + sshSession("front", "front.example", 2201, "www") +
        "<group name=\"inner\">" + sshSession("db", "db.example", 22) + "</group></group>"));
    const std::u16string exported = configDir_ + u"\\web-group.xml",
                         bad = configDir_ + u"\\not-a-group.xml";
    ASSERT_TRUE(gui::writeFile(bad, "<Kestrum><Terminal/></Kestrum>"));
    struct Cleanup {
        std::u16string a, b;
        ~Cleanup() {
            DeleteFileW(wz(a));
            DeleteFileW(wz(b));
        }
    } cleanup{exported, bad};
    // Types `file` into the name field of the file dialog titled `title`.
    auto answerFileDialog = [&](const WCHAR* title, const std::u16string& file) {
        HWND dlg = AppDriver::waitForWindow(L"#32770", title, AppDriver::kTimeout);
        ASSERT_NE(dlg, nullptr) << "no file dialog";
        SetDlgItemTextW(dlg, 0x047c /* cmb13 */, wz(file));
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(dlg); }, AppDriver::kTimeout));
    };

    launch();
    select(find("Sessions/web"));
    paneCommand(ID_SESSION_EXPORT_GROUP);
    answerFileDialog(L"Save As", exported);
    ASSERT_TRUE(waitUntil([&] { return !readFileBytes(exported).empty(); }, AppDriver::kTimeout));
    pugi::xml_document out;
    ASSERT_TRUE(out.load_string(readFileBytes(exported).c_str())) << readFileBytes(exported);
    pugi::xml_node web = out.child("Kestrum").child("Session").child("group");
    EXPECT_STREQ(web.attribute("name").value(), "web");
    pugi::xml_node front = web.find_child_by_attribute("session", "name", "front");
    EXPECT_STREQ(front.child("host").text().as_string(), "front.example");
    EXPECT_STREQ(front.child("port").text().as_string(), "2201");
    EXPECT_TRUE(web.find_child_by_attribute("group", "name", "inner")
                    .find_child_by_attribute("session", "name", "db"));

    select(find("Sessions"));
    paneCommand(ID_SESSION_IMPORT_GROUP);
    answerFileDialog(L"Open", bad);
    EXPECT_NE(toUtf8(answerBox(IDOK)).find("holds no group"), std::string::npos);
    EXPECT_EQ(shape(root()), "Sessions[web[front,inner[db]]]");

    select(find("Sessions"));
    paneCommand(ID_SESSION_IMPORT_GROUP);
    answerFileDialog(L"Open", exported);
    const std::string said = toUtf8(answerBox(IDOK));
    EXPECT_NE(said.find("into the group \"web (2)\""), std::string::npos) << said;
    EXPECT_EQ(shape(root()), "Sessions[web[front,inner[db]],web (2)[front,inner[db]]]");
    ASSERT_TRUE(waitUntil([&] { return readConfig().find("\"web (2)\"") != std::string::npos; },
                          AppDriver::kTimeout));
    killByPid();

    launch();
    EXPECT_EQ(shape(root()), "Sessions[web[front,inner[db]],web (2)[front,inner[db]]]");
    closeApp();
    pugi::xml_document doc;
    pugi::xml_node copy = savedSession(doc, "web (2)", "front");
    EXPECT_STREQ(copy.child("user").text().as_string(), "www");
    EXPECT_STREQ(copy.child("port").text().as_string(), "2201");
}

// A preference changed in the sheet is in the file a moment after OK, so
// a kill then keeps it.
TEST_F(KestrumSessions, APreferenceIsWrittenAtOnceAndSurvivesAKill) {
    writeConfig("<Kestrum><Terminal><CopyOnSelect>0</CopyOnSelect></Terminal></Kestrum>");
    launch();
    app_->postCommand(ID_PREFERENCE);
    HWND sheet = AppDriver::waitForWindow(L"#32770", L"Preference", AppDriver::kTimeout);
    ASSERT_NE(sheet, nullptr);
    SendMessageW(sheet, PSM_SETCURSEL, 2, 0);
    HWND operation = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    SendMessageW(GetDlgItem(operation, IDC_COPY_ON_SELECT), BM_CLICK, 0, 0);
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(waitUntil(
        [&] { return readConfig().find("<CopyOnSelect>1</CopyOnSelect>") != std::string::npos; },
        AppDriver::kTimeout))
        << readConfig();
    killByPid();
    launch();
    closeApp();
    EXPECT_NE(readConfig().find("<CopyOnSelect>1</CopyOnSelect>"), std::string::npos)
        << readConfig();
}

}  // namespace
