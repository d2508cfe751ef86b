// GUI tests of the button bar as a user meets it in the real program: the
// bar under a crafted configuration, buttons whose templates are typed into
// a Local session opened by the test plug-in (plugins/test), the Button
// Design dialog with Run and a script's own dialog, the context menu's
// commands, message 4024 from the plug-in, and the categories written back
// at exit. Driven from a second Wine process (AppDriver).
#include "tests/gui/ProgramFixture.h"

#include <cstring>

#include <pugixml.hpp>

#include "plugins/test/testPluginCommands.h"

namespace {

const WCHAR kDesignTitle[] = L"Button Design - Powered by Lua language";
const WCHAR kCategoryTitle[] = L"Kestrum - Category";

// WM_GETTEXT, which Wine carries across processes.
std::u16string controlText(HWND control) {
    static WCHAR buffer[8192];
    buffer[0] = 0;
    SendMessageW(control, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buffer));
    return toU16(buffer);
}

// A configuration with the button bar shown and the data dump on.
std::string configWith(const std::string& buttonGroup) {
    return "<Kestrum>\n"
           "  <View><ButtonBar>true</ButtonBar></View>\n"
           "  <ButtonGroup>" +
           buttonGroup +
           "</ButtonGroup>\n"
           "  <Debug><DataDump>true</DataDump></Debug>\n"
           "</Kestrum>\n";
}

class KestrumButtons : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        folder_ = programFolder({testPlugin("ktest_tool")});
    }

    // The configuration as written at exit; line ends kept as they are.
    void readConfigDoc(pugi::xml_document& doc) {
        const std::string text = ProgramFixture::readConfig();
        ASSERT_TRUE(doc.load_string(text.c_str(), (pugi::parse_default & ~pugi::parse_eol)))
            << text;
    }

    void launchBar() {
        launchIn(folder_);
        bar_ = app_->child(L"MyButtonBar");
        ASSERT_NE(bar_, nullptr) << "no button bar";
        ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(bar_) != FALSE; }, AppDriver::kTimeout))
            << "the bar is hidden";
        list_ = FindWindowExW(bar_, nullptr, L"ComboBox", nullptr);
        ASSERT_NE(list_, nullptr);
    }

    // The categories in list order, and the selected one.
    std::vector<std::u16string> categories() {
        std::vector<std::u16string> names;
        const int n = int(SendMessageW(list_, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            WCHAR text[256] = {};  // Wine carries CB_GETLBTEXT's buffer across
            SendMessageW(list_, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            names.push_back(toU16(text));
        }
        return names;
    }
    std::u16string selectedCategory() { return controlText(list_); }
    // As a user picks it in the list: the selection, then the notification.
    void selectCategory(int index) {
        SendMessageW(list_, CB_SETCURSEL, WPARAM(index), 0);
        SendMessageW(bar_, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list_));
    }

    // Width of a button with this label: icon, text in the caption font,
    // two margins (96 DPI under Xvfb).
    static int buttonWidth(const std::u16string& label) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32W(dc, wz(label), int(label.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        return 16 + size.cx + 2 * 3;
    }
    // The screen centre of the button at index among these labels (the ones
    // shown, left to right).
    POINT buttonCentre(const std::vector<std::u16string>& labels, size_t index) {
        int x = 80 + 2 * 3;
        for (size_t i = 0; i < index; ++i) x += buttonWidth(labels[i]);
        POINT p{x + buttonWidth(labels[index]) / 2, 15};
        ClientToScreen(bar_, &p);
        return p;
    }
    void click(POINT p) {
        app_->bringToFront();
        app_->leftDrag(p, p);
    }

    // A dialog of the program by title, visible.
    static HWND waitForDialog(const WCHAR* title) {
        HWND w = AppDriver::waitForWindow(L"#32770", title, AppDriver::kTimeout);
        if (w) waitUntil([&] { return IsWindowVisible(w) != FALSE; }, AppDriver::kTimeout);
        return w;
    }
    static void press(HWND dialog, int id) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    static bool gone(HWND w) {
        return waitUntil([&] { return !IsWindow(w); }, AppDriver::kTimeout);
    }
    static bool okEnabled(HWND dialog) {
        return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
    }
    // Typed as a user would: one WM_CHAR per character.
    void type(HWND control, const std::u16string& text) {
        app_->typeText(control, text);
        waitUntil([&] { return controlText(control).size() >= text.size(); }, AppDriver::kTimeout);
    }

    // The Local session's data dump: everything the session received, the
    // dump's "Recv:" headers left out.
    std::string dataDump() {
        std::string text = rawDataDump();
        const std::string header = "\r\nRecv:\r\n";
        for (size_t at = text.find(header); at != std::string::npos; at = text.find(header, at))
            text.erase(at, header.size());
        return text;
    }
    std::string rawDataDump() {
        WIN32_FIND_DATAW found{};
        HANDLE find = FindFirstFileW(wz(configDir_ + u"\\Debug_*.log"), &found);
        if (find == INVALID_HANDLE_VALUE) return "";
        FindClose(find);
        return readFileBytes(configDir_ + u"\\" + toU16(found.cFileName));
    }
    void openLocalSession() {
        app_->command(testPlugin::kOpenLocal);
        HWND tabs = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (term_ = app_->child(L"MyShellConsole")) && IsWindowVisible(term_); },
            AppDriver::kTimeout));
        ASSERT_TRUE(waitUntil(
            [&] {
                TCITEMW item{};
                item.mask = TCIF_IMAGE;
                item.iImage = -1;
                tabs = app_->child(WC_TABCONTROLW);
                app_->sendWithBlock(tabs, TCM_GETITEMW, 0, &item, sizeof item);
                return item.iImage == IDI_STATE_CONNECTED;
            },
            AppDriver::kTimeout));
    }

    // The script edit of the Button Design dialog: the edit inside its tab control.
    static HWND scriptEdit(HWND design) {
        return FindWindowExW(GetDlgItem(design, IDC_BUTTON_TABS), nullptr, L"Edit", nullptr);
    }
    // A click on tab index, posted to the tab control (the window manager's
    // double-click and focus handling stay out of it). Returns once the
    // dialog has swapped the edit's text to `shows`.
    void chooseTab(HWND design, int index, const std::u16string& shows) {
        HWND tabs = GetDlgItem(design, IDC_BUTTON_TABS);
        RECT r{};
        app_->sendWithBlock(tabs, TCM_GETITEMRECT, WPARAM(index), &r, sizeof r);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(tabs, WM_LBUTTONUP, 0, at);
        EXPECT_TRUE(waitUntil([&] { return controlText(scriptEdit(design)) == shows; },
                              AppDriver::kTimeout))
            << "tab " << index << ": the edit shows " << toUtf8(controlText(scriptEdit(design)));
    }
    // Run in the Button Design dialog, from the "Script" tab; the text then
    // shown on "Result".
    std::u16string run(HWND design) {
        HWND edit = scriptEdit(design);
        HWND tabs = GetDlgItem(design, IDC_BUTTON_TABS);
        const std::u16string script = controlText(edit);
        press(design, IDC_BUTTON_RUN);
        EXPECT_TRUE(waitUntil(
            [&] {
                return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 1 && controlText(edit) != script;
            },
            AppDriver::kTimeout))
            << "not on the Result tab";
        return controlText(edit);
    }

    // The message box of a button that failed on the bar: its text, after
    // which it is closed with OK.
    std::u16string failureBoxText() {
        // The 64 MB and 5 s cases take their time first: on a busy machine
        // several times what they take on a quiet one.
        HWND box = AppDriver::waitForWindow(L"#32770", L"Kestrum", AppDriver::kStartTimeout);
        EXPECT_NE(box, nullptr) << "no message box for a failed button";
        if (!box) return u"";
        constexpr int kMessageBoxText = 0xFFFF;
        std::u16string text = controlText(GetDlgItem(box, kMessageBoxText));
        press(box, IDOK);
        EXPECT_TRUE(gone(box));
        return text;
    }

    std::u16string folder_;
    HWND bar_ = nullptr, list_ = nullptr, term_ = nullptr;
};

// The buttons of a stored category, as (label, script, description).
std::vector<std::vector<std::string>> storedButtons(const pugi::xml_document& doc,
                                                    const char* category) {
    std::vector<std::vector<std::string>> out;
    for (pugi::xml_node g : doc.child("Kestrum").child("ButtonGroup").children("group"))
        if (std::string(g.attribute("name").value()) == category)
            for (pugi::xml_node b : g.children("button"))
                out.push_back({b.attribute("name").value(), b.text().get(),
                               b.attribute("description").value()});
    return out;
}

std::vector<std::string> storedCategories(const pugi::xml_document& doc,
                                          std::string* active = nullptr) {
    std::vector<std::string> names;
    for (pugi::xml_node g : doc.child("Kestrum").child("ButtonGroup").children("group")) {
        names.push_back(g.attribute("name").value());
        if (active && std::string(g.attribute("active").value()) == "true")
            *active += names.back() + ";";
    }
    return names;
}

TEST_F(KestrumButtons, AButtonTypesWhatItsTemplateProducesIntoTheActiveSession) {
    writeConfig(
        configWith("<group name=\"Default\" fix=\"true\"/>"
                   "<group name=\"Tools\" active=\"true\">"
                   "<button name=\"Calc\" description=\"\">echo &lt;%nprint(6*7)%&gt;!</button>"
                   "<button name=\"Broken\" description=\"\">&lt;%error('no')%&gt;never</button>"
                   "</group>"));
    launchBar();
    EXPECT_EQ(categories(), (std::vector<std::u16string>{u"Default", u"Tools"}));
    EXPECT_EQ(selectedCategory(), u"Tools");
    openLocalSession();
    const std::vector<std::u16string> labels{u"Calc", u"Broken"};

    click(buttonCentre(labels, 0));
    ASSERT_TRUE(waitUntil([&] { return dataDump() == "echo 42!"; }, AppDriver::kTimeout))
        << "dump: [" << rawDataDump() << "]";
    shoot("calc");
    // The session echoes it: the caret stands after the eight characters.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(waitUntil(
        [&] {
            return GetGUIThreadInfo(GetWindowThreadProcessId(term_, nullptr), &info) &&
                   info.hwndCaret == term_ && info.rcCaret.top == 3 && info.rcCaret.left > 3;
        },
        AppDriver::kTimeout));
    const LONG afterCalc = info.rcCaret.left;
    EXPECT_EQ((afterCalc - 3) % 8, 0) << "the caret is not after whole cells";

    // A failing script sends nothing and says why; the next good one goes
    // out alone.
    click(buttonCentre(labels, 1));
    EXPECT_NE(failureBoxText().find(u"[string \"error('no')\"]:1: no"), std::u16string::npos);
    click(buttonCentre(labels, 0));
    ASSERT_TRUE(waitUntil([&] { return dataDump() == "echo 42!echo 42!"; }, AppDriver::kTimeout))
        << "dump: [" << rawDataDump() << "]";
    closeApp();
}

// Every way a script can fail on the bar ends in a message box with the
// reason (a syntax error with its line in the template) and nothing sent.
TEST_F(KestrumButtons, AFailingButtonSaysWhyAndSendsNothing) {
    const struct {
        const char* label;
        const char* script;  // as written in the file
        std::u16string says;
    } cases[] = {
        {"S", "one\ntwo &lt;%\nx = = 1%&gt;",
         u"Line 3 of the script:\n[string \"...\"]:2: unexpected symbol near '='"},
        {"T", "&lt;%while true do end%&gt;", u"ran longer than 5 seconds"},
        {"M", "&lt;%local t = {} for i = 1, 1e9 do t[i] = i end%&gt;",
         u"a button script may use at most 64 MB"},
        {"O", "&lt;%while true do nprint(string.rep('y', 1000)) end%&gt;",
         u"script output is larger than 1024 KB"},
        {"X", "&lt;%os.exit(0)%&gt;", u"os.exit is not available to button scripts"},
        {"E", "&lt;%os.execute('true')%&gt;", u"os.execute is not available to button scripts"},
    };
    std::string group = "<group name=\"Default\" fix=\"true\" active=\"true\">";
    std::vector<std::u16string> labels;
    for (const auto& c : cases) {
        group += std::string("<button name=\"") + c.label + "\" description=\"\">" + c.script +
                 "</button>";
        labels.push_back(std::u16string(c.label, c.label + std::strlen(c.label)));
    }
    writeConfig(configWith(group + "</group>"));
    launchBar();
    openLocalSession();
    for (size_t i = 0; i < labels.size(); ++i) {
        click(buttonCentre(labels, i));
        const std::u16string text = failureBoxText();
        EXPECT_NE(text.find(u"\"" + labels[i] + u"\" failed; nothing was sent"),
                  std::u16string::npos)
            << toUtf8(text);
        EXPECT_NE(text.find(cases[i].says), std::u16string::npos) << toUtf8(text);
    }
    EXPECT_EQ(rawDataDump(), "") << "a failed button sent something";
    closeApp();
}

// Text a template makes goes out as UTF-8, as typed text does: the script's
// own "Ä" and one entered into its dialog each arrive as C3 84.
TEST_F(KestrumButtons, ButtonTextIsSentAsUtf8) {
    writeConfig(configWith(
        "<group name=\"Default\" fix=\"true\" active=\"true\">"
        "<button name=\"U\" description=\"\">\xC3\x84&lt;%if dialog{title = 'Pick', items = "
        "{{id = 'v', type = 'edit', label = 'V'}}} then nprint('[', v, #v, ']') end%&gt;</button>"
        "</group>"));
    launchBar();
    openLocalSession();
    click(buttonCentre({u"U"}, 0));
    HWND pick = waitForDialog(L"Pick");
    ASSERT_NE(pick, nullptr) << "the script's dialog did not open";
    HWND field = FindWindowExW(pick, nullptr, L"Edit", nullptr);
    ASSERT_NE(field, nullptr);
    type(field, u"\u00C4");
    press(pick, IDOK);
    ASSERT_TRUE(gone(pick));
    ASSERT_TRUE(waitUntil(
        [&] {
            return dataDump() ==
                   "\xC3\x84[\xC3\x84"
                   "2]";
        },
        10000))
        << "dump: [" << rawDataDump() << "]";
    closeApp();
}

TEST_F(KestrumButtons, ButtonDesignRunsTheScriptAndAsksThroughTheScriptDialog) {
    writeConfig(configWith(""));
    launchBar();
    EXPECT_EQ(categories(), (std::vector<std::u16string>{u"Default"}));
    PostMessageW(bar_, WM_COMMAND, ID_NEW_BUTTON, 0);
    HWND design = waitForDialog(kDesignTitle);
    ASSERT_NE(design, nullptr) << "no Button Design dialog";
    EXPECT_FALSE(okEnabled(design)) << "OK with an empty label";
    type(GetDlgItem(design, IDC_BUTTON_LABEL), u"  ");
    EXPECT_FALSE(okEnabled(design)) << "OK with a blank label";
    type(GetDlgItem(design, IDC_BUTTON_LABEL), u"Greet ");
    EXPECT_TRUE(okEnabled(design));
    SendMessageW(GetDlgItem(design, IDC_BUTTON_DESCRIPTION), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"says hello"));

    HWND edit = scriptEdit(design);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"one <%print(1 + 1)%>two\r\n<%nprint('x')%>"));
    EXPECT_EQ(run(design), u"one 2\r\ntwo\r\nx");
    shoot("design-result");

    chooseTab(design, 0, u"one <%print(1 + 1)%>two\r\n<%nprint('x')%>");  // the script is back
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a<%error('bad', 0)%>b"));
    EXPECT_EQ(run(design), u"Run script failed!\r\nbad");

    // A script's dialog: one required edit and a drop-down list.
    const std::u16string asking =
        u"<%if dialog{title = 'Who', items = {\r\n"
        u"  {id = 'name', type = 'edit', label = 'Name', require = true},\r\n"
        u"  {id = 'mode', type = 'droplist', label = 'Mode', options = {'a', 'b'}, default = "
        u"'b'}}}\r\n"
        u"then nprint('hello ', name, ' ', mode) else nprint('cancelled') end%>";
    chooseTab(design, 0, u"a<%error('bad', 0)%>b");
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wz(asking)));
    press(design, IDC_BUTTON_RUN);
    HWND who = waitForDialog(L"Who");
    ASSERT_NE(who, nullptr) << "the script's dialog did not open";
    std::vector<HWND> fields;
    for (HWND c = GetWindow(who, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (AppDriver::className(c) == u"Edit" || AppDriver::className(c) == u"ComboBox")
            fields.push_back(c);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(controlText(fields[1]), u"b") << "the default option is selected";
    EXPECT_FALSE(okEnabled(who)) << "OK while the required field is empty";
    type(fields[0], u" \t ");
    EXPECT_FALSE(okEnabled(who)) << "OK while the required field is blank";
    type(fields[0], u"Bob ");
    EXPECT_TRUE(okEnabled(who));
    shoot("script-dialog");
    press(who, IDOK);
    ASSERT_TRUE(gone(who));
    ASSERT_TRUE(waitUntil([&] { return controlText(edit) == u"hello Bob b"; }, AppDriver::kTimeout))
        << toUtf8(controlText(edit));

    press(design, IDOK);
    ASSERT_TRUE(gone(design));
    closeApp();
    pugi::xml_document doc;
    readConfigDoc(doc);
    const auto buttons = storedButtons(doc, "Default");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0][0], "Greet");
    EXPECT_EQ(buttons[0][1], toUtf8(asking)) << "the script is kept byte for byte, CR LF included";
    EXPECT_EQ(buttons[0][2], "says hello");
}

// A new category and a button added to it are in the file a moment
// later, so a kill right after each keeps them.
TEST_F(KestrumButtons, ACategoryAndAButtonSurviveAKillRightAfter) {
    writeConfig(configWith("<group name=\"Default\" fix=\"true\"/>"));
    auto fileHas = [&](const std::string& text) {
        return waitUntil(
            [&] { return ProgramFixture::readConfig().find(text) != std::string::npos; },
            AppDriver::kTimeout);
    };
    launchBar();
    PostMessageW(bar_, WM_COMMAND, ID_NEW_CATEGORY, 0);
    HWND dlg = waitForDialog(kCategoryTitle);
    ASSERT_NE(dlg, nullptr);
    type(GetDlgItem(dlg, IDC_CATEGORY_NAME), u"Cobalt");
    press(dlg, IDOK);
    ASSERT_TRUE(gone(dlg));
    ASSERT_TRUE(fileHas("\"Cobalt\"")) << ProgramFixture::readConfig();
    killByPid();

    launchBar();
    EXPECT_EQ(categories(), (std::vector<std::u16string>{u"Cobalt", u"Default"}));
    selectCategory(0);
    app_->command(testPlugin::kAddButton);
    ASSERT_TRUE(fileHas("from the plug-in")) << ProgramFixture::readConfig();
    killByPid();

    launchBar();
    closeApp();
    pugi::xml_document doc;
    readConfigDoc(doc);
    EXPECT_EQ(storedButtons(doc, "Cobalt"),
              (std::vector<std::vector<std::string>>{
                  {"Plug-in", "plug<%nprint(6*7)%>", "from the plug-in"}}));
}

TEST_F(KestrumButtons, CategoriesAndButtonsAreEditedAndWrittenBackAtExit) {
    // Two categories marked active: both are kept, the last is selected.
    writeConfig(configWith(
        "<group name=\"Default\" fix=\"true\"/>"
        "<group name=\"Beta\" active=\"true\"><button name=\"b1\" description=\"d\">x</button>"
        "<button name=\"b2\" description=\"\">y\r\nz</button></group>"
        "<group name=\"Alpha\" active=\"true\"/>"));
    launchBar();
    EXPECT_EQ(categories(), (std::vector<std::u16string>{u"Alpha", u"Beta", u"Default"}));
    EXPECT_EQ(selectedCategory(), u"Alpha");

    // New category: OK only with a name; it is selected in its sorted place.
    PostMessageW(bar_, WM_COMMAND, ID_NEW_CATEGORY, 0);
    HWND dlg = waitForDialog(kCategoryTitle);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(okEnabled(dlg));
    type(GetDlgItem(dlg, IDC_CATEGORY_NAME), u" Cobalt\t");
    EXPECT_TRUE(okEnabled(dlg));
    press(dlg, IDOK);
    ASSERT_TRUE(gone(dlg));
    EXPECT_EQ(categories(),
              (std::vector<std::u16string>{u"Alpha", u"Beta", u"Cobalt", u"Default"}));
    EXPECT_EQ(selectedCategory(), u"Cobalt");

    // The plug-in adds a button to the current category (message 4024).
    app_->command(testPlugin::kAddButton);
    // The same message from another process carries a pointer into nothing.
    EXPECT_EQ(SendMessageW(bar_, 4024 /* add a button */, 0x1234, 0), 0);

    // Renamed, it moves to its alphabetical place and stays selected.
    PostMessageW(bar_, WM_COMMAND, ID_EDIT_CATEGORY, 0);
    dlg = waitForDialog(kCategoryTitle);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(controlText(GetDlgItem(dlg, IDC_CATEGORY_NAME)), u"Cobalt");
    SendMessageW(GetDlgItem(dlg, IDC_CATEGORY_NAME), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    type(GetDlgItem(dlg, IDC_CATEGORY_NAME), u"Aardvark");
    press(dlg, IDOK);
    ASSERT_TRUE(gone(dlg));
    EXPECT_EQ(categories(),
              (std::vector<std::u16string>{u"Aardvark", u"Alpha", u"Beta", u"Default"}));
    EXPECT_EQ(selectedCategory(), u"Aardvark");

    // Deleting asks first (Cancel keeps it), then selects the first category.
    PostMessageW(bar_, WM_COMMAND, ID_DELETE_CATEGORY, 0);
    HWND box = waitForDialog(L"Kestrum");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageBoxText(box), u"Do you wish to delete category 'Aardvark' ?");
    press(box, IDCANCEL);
    ASSERT_TRUE(gone(box));
    EXPECT_EQ(categories().size(), 4u) << "Cancel deleted it";
    selectCategory(1);
    PostMessageW(bar_, WM_COMMAND, ID_DELETE_CATEGORY, 0);
    box = waitForDialog(L"Kestrum");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageBoxText(box), u"Do you wish to delete category 'Alpha' ?");
    press(box, IDOK);
    ASSERT_TRUE(gone(box));
    EXPECT_EQ(categories(), (std::vector<std::u16string>{u"Aardvark", u"Beta", u"Default"}));
    EXPECT_EQ(selectedCategory(), u"Aardvark");

    // The fixed category can get buttons but can be neither renamed nor deleted.
    selectCategory(2);
    PostMessageW(bar_, WM_COMMAND, ID_DELETE_CATEGORY, 0);
    PostMessageW(bar_, WM_COMMAND, ID_EDIT_CATEGORY, 0);
    EXPECT_EQ(AppDriver::waitForWindow(L"#32770", nullptr, 1000), nullptr)
        << "a fixed category was offered";
    EXPECT_EQ(categories().size(), 3u);

    // Buttons of Beta: right-click on b2 makes it the menu's target.
    selectCategory(1);
    const std::vector<std::u16string> labels{u"b1", u"b2"};
    app_->bringToFront();
    app_->rightClick(buttonCentre(labels, 1));
    ASSERT_NE(AppDriver::waitForPopupMenu(AppDriver::kTimeout), nullptr) << "no context menu";
    shoot("bar-menu");
    app_->pressKeys({VK_ESCAPE});
    waitUntil([&] { return AppDriver::waitForPopupMenu(0) == nullptr; }, AppDriver::kTimeout);
    PostMessageW(bar_, WM_COMMAND, ID_EDIT_BUTTON, 0);
    HWND design = waitForDialog(kDesignTitle);
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(controlText(GetDlgItem(design, IDC_BUTTON_LABEL)), u"b2");
    EXPECT_EQ(controlText(scriptEdit(design)), u"y\r\nz");
    SendMessageW(GetDlgItem(design, IDC_BUTTON_LABEL), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L""));
    type(GetDlgItem(design, IDC_BUTTON_LABEL), u"second!");
    SendMessageW(scriptEdit(design), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"line\r\nnext\r\n"));
    press(design, IDOK);
    ASSERT_TRUE(gone(design));

    // Right-click on b1, then delete it after the question.
    app_->bringToFront();
    app_->rightClick(buttonCentre(labels, 0));
    ASSERT_NE(AppDriver::waitForPopupMenu(AppDriver::kTimeout), nullptr);
    app_->pressKeys({VK_ESCAPE});
    waitUntil([&] { return AppDriver::waitForPopupMenu(0) == nullptr; }, AppDriver::kTimeout);
    PostMessageW(bar_, WM_COMMAND, ID_DELETE_BUTTON, 0);
    box = waitForDialog(L"Kestrum");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageBoxText(box), u"Do you wish to delete the button 'b1' ?");
    press(box, IDOK);
    ASSERT_TRUE(gone(box));

    // Beside the buttons there is no target: Delete Button does nothing.
    RECT client = AppDriver::clientOnScreen(bar_);
    app_->bringToFront();
    app_->rightClick({client.right - 80, client.top + 15});
    ASSERT_NE(AppDriver::waitForPopupMenu(AppDriver::kTimeout), nullptr);
    app_->pressKeys({VK_ESCAPE});
    waitUntil([&] { return AppDriver::waitForPopupMenu(0) == nullptr; }, AppDriver::kTimeout);
    PostMessageW(bar_, WM_COMMAND, ID_DELETE_BUTTON, 0);
    EXPECT_EQ(AppDriver::waitForWindow(L"#32770", nullptr, 1000), nullptr)
        << "a button was offered for deletion";
    closeApp();

    pugi::xml_document doc;
    readConfigDoc(doc);
    std::string active;
    EXPECT_EQ(storedCategories(doc, &active),
              (std::vector<std::string>{"Aardvark", "Beta", "Default"}));
    EXPECT_EQ(active, "Beta;") << "only the selected category is active";
    EXPECT_EQ(storedButtons(doc, "Aardvark"),
              (std::vector<std::vector<std::string>>{
                  {"Plug-in", "plug<%nprint(6*7)%>", "from the plug-in"}}));
    EXPECT_EQ(storedButtons(doc, "Beta"),
              (std::vector<std::vector<std::string>>{{"second!", "line\r\nnext\r\n", ""}}));
    EXPECT_EQ(doc.child("Kestrum")
                  .child("ButtonGroup")
                  .find_child_by_attribute("group", "name", "Default")
                  .attribute("fix")
                  .value(),
              std::string("true"));

    // The category selected at exit is selected at the next start.
    launchBar();
    EXPECT_EQ(selectedCategory(), u"Beta");
    closeApp();
}

}  // namespace
