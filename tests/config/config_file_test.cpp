// The configuration file: round trips of every field and of a deep tree,
// the written form, crafted files (fixtures/) for the reading rules,
// encodings, the companion fallback, and malformed or hostile input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include <pugixml.hpp>

#include "ConfigTestUtil.h"
#include "config/AnsiCodec.h"
#include "config/ConfigFile.h"
#include "config/TextConvert.h"

using namespace configtest;

namespace {
// An empty folder serves the tests that stay in memory. The codec is left as ConfigContext sets
// it, and 96 DPI is the resolution at which the default 110 tenths of a point give the default
// height: 11 * 96 / 72 = 14.67, so -15.
ConfigContext contextFor(const std::string& folder, int32_t dpiY = 96) {
    ConfigContext c;
    c.folder = folder;
    c.dpiY = dpiY;
    return c;
}

// Loads one fixture as "kestrum.conf" of a fresh folder.
GlobalSettings loadFixture(const std::string& name, int32_t dpiY = 96) {
    // The fixture takes the path through the disk, unlike loadText, and has no companion beside
    // it. A refused fixture therefore shows as default values, not as a failure of this helper.
    TempDir dir;
    writeFile(dir.file(kConfigFileName), readFile(fixture(name)));
    GlobalSettings s;
    loadSettings(s, contextFor(dir.path(), dpiY));
    return s;
}

GlobalSettings loadText(const std::string& text, int32_t dpiY = 96) {
    GlobalSettings s;
    // A refused document is reported as a failure here but does not stop the test, which goes on
    // with whatever s holds. Text that is meant to be refused has to go to loadSettingsFromMemory
    // directly.
    EXPECT_TRUE(loadSettingsFromMemory(s, text.data(), text.size(), contextFor("", dpiY)));
    return s;
}

SessionInfo ssh(const std::string& host, uint16_t port, const std::string& user, bool explorer) {
    SessionInfo i;
    i.protocol = ProtocolKind::SSH2;
    i.sshHost = host;
    i.sshPort = port;
    i.user = user;
    i.explorer = explorer;
    return i;
}

SessionInfo telnet(const std::string& host, uint16_t port) {
    SessionInfo i;
    i.protocol = ProtocolKind::Telnet;
    i.telnetHost = host;
    i.telnetPort = port;
    return i;
}

SessionInfo serial(uint16_t com, uint32_t baud, uint16_t data, uint16_t stop, uint16_t parity) {
    SessionInfo i;
    i.protocol = ProtocolKind::Serial;
    i.com = com;
    i.baudrate = baud;
    i.databits = data;
    i.stopbits = stop;
    i.parity = parity;
    return i;
}

// Every field away from its default. Groups come before sessions in each
// list, the order in which a reader hands them back.
GlobalSettings everyFieldChanged() {
    GlobalSettings s;
    s.Menu = s.Toolbar = s.Statusbar = false;
    s.SessionManager = s.ButtonBar = true;
    s.SessionManagerWidth = 333;
    // A different value per slot, so that two swapped colours would show: slot 0 gets 0x010203,
    // slot 1 gets 0x020406, slot 2 gets 0x030609.
    for (int i = 0; i < kColorCount; ++i) s.colors[size_t(i)] = 0x010203u * ColorRef(i + 1);
    // Six digits is the minimum width of the written form, and this value needs eight; a reader or
    // writer that cut to 24 bits would lose the top byte.
    s.colors[18] = 0xFFFFFFFF;
    s.PointSize = 140;
    // Reading recomputes the height from PointSize, so the two have to agree: 140 / 10 = 14, 14 *
    // 96 / 72 = 18.67, rounded to 19 and negated. Changing PointSize or the DPI of the context
    // means changing this value too.
    s.font.lfHeight = -19;  // 14 points at 96 DPI: what reading derives
    s.font.lfWidth = 7;
    s.font.lfEscapement = -900;
    s.font.lfOrientation = 900;
    s.font.lfWeight = 700;
    s.font.lfItalic = 1;
    s.font.lfUnderline = 1;
    s.font.lfStrikeOut = 1;
    s.font.lfCharSet = 255;
    s.font.lfOutPrecision = 3;
    s.font.lfClipPrecision = 2;
    s.font.lfQuality = 5;
    s.font.lfPitchAndFamily = 49;
    // 17 UTF-16 units, the last two a surrogate pair. The name has to stay within 31 units, since
    // reading cuts longer ones.
    s.font.lfFaceName = u"D\u00E9j\u00E0 Vu \u20AC Mono \U0001D11E";
    s.LineSpacing = -2;
    s.ScrollbackSize = 123456;
    s.TxBaudrate = 57600;
    s.PasteLines = 0;
    s.DataDump = true;
    s.CopyOnSelect = s.PasteOnRbutton = s.SelectOnDbClick = false;
    s.SelectSplitterCustomize = true;
    s.SelectSplitterExclude = u"-_.~\u00A7<&>\"";
    s.ConfirmExit = false;
    s.KeepSessionTitle = s.LogTimeStamp = s.LogAppend = true;

    SessionTreeNode root(u"Sessions");
    SessionTreeNode work(u"Work & \"play\" <x>");
    SessionTreeNode deeper(u"deeper");
    // The baud rate is above 2147483647, so it would be lost if it were read as a signed 32-bit
    // number.
    SessionInfo nine = serial(12, 4000000000u, 5, 2, 4);
    nine.lineEnds = LineEnds::CR;
    nine.flowControl = kFlowDsrDtr;
    nine.localEcho = true;
    nine.pasteLineDelayMs = 250;
    nine.backspaceSendsCtrlH = true;
    deeper.children.emplace_back(u"nine", &nine);
    // push_back stores a copy, so a node has to be complete before its parent takes it: deeper
    // before work, work before root. Children added to deeper after this line would not reach the
    // tree.
    work.children.push_back(deeper);
    work.children.emplace_back(u"empty group");
    // Host and user are byte strings in the ANSI code page: F4 and FC are single Windows-1252
    // characters here, not UTF-8, and the codec converts them on the way to the file and back.
    SessionInfo a = ssh("h\xF4te.example", 2222, "j\xFCrgen", true);
    a.keyFile = "C:\\Users\\j\xFCrgen\\.ssh\\id_ed25519";
    a.agentForwarding = true;
    a.keepAliveSeconds = 30;
    // A dynamic forward has no fixed target, and a loaded one comes back with an empty host and
    // port 0, so it has to be given that way here to compare equal.
    a.forwards = {{ForwardKind::Local, "127.0.0.1", 8080, "db.intern", 5432},
                  {ForwardKind::Remote, "0.0.0.0", 9000, "127.0.0.1", 80},
                  {ForwardKind::Dynamic, "::1 \xE9", 1080, "", 0}};
    a.jumpHost = u"Work & \"play\" <x>/deeper/b\u00E4stion";
    SessionInfo b = telnet("bbs", 2323);
    b.lineEnds = LineEnds::CRLF;
    b.backspaceSendsCtrlH = true;
    b.terminalType = kTerminalXterm256;
    work.children.emplace_back(u"ssh \u00E9", &a);
    work.children.emplace_back(u"telnet", &b);
    root.children.push_back(work);
    const SessionInfo c = ssh("plain", 22, "", false);
    const SessionInfo d = serial(1, 9600, 8, 0, 0);
    root.children.emplace_back(u"c", &c);
    root.children.emplace_back(u"d", &d);
    s.sessionTree = std::make_unique<SessionTreeNode>(root);

    ButtonCategory tools;
    tools.name = u"Tools";
    tools.active = 1;
    tools.buttons.push_back({u"ls", u"ls -l\r\n", u"list\tfiles \"here\"\n2nd line"});
    // Three things in one script: the CDATA end sequence, which may not stand raw in XML text, a
    // line break, and blanks at both ends of a line that a trimming reader would drop.
    tools.buttons.push_back({u"script", u"<% x = \"]]>\" & y %>\r\n  indented  ", u""});
    tools.buttons.push_back({u"", u"", u""});
    tools.buttons.push_back({u"blank", u"   ", u" "});
    ButtonCategory fixed;
    fixed.name = u"Fixed \u00FC";
    fixed.fix = 1;
    s.buttonCategories = {tools, fixed};
    return s;
}

// One session or group child by name (first match).
const SessionTreeNode* childNamed(const SessionTreeNode& n, const std::u16string& name) {
    for (const auto& c : n.children)
        if (c.name == name) return &c;
    return nullptr;
}
}  // namespace

TEST(ConfigRoundTrip, EveryFieldSurvivesTwoSaveLoadCycles) {
    TempDir dir;
    const ConfigContext ctx = contextFor(dir.path());
    const GlobalSettings original = everyFieldChanged();
    ASSERT_TRUE(saveSettings(original, ctx));
    GlobalSettings once;
    loadSettings(once, ctx);
    // The second save writes what the first load produced, and the second load starts from a fresh
    // object, so a field lost in the first cycle cannot come back from the original.
    ASSERT_TRUE(saveSettings(once, ctx));
    GlobalSettings twice;
    loadSettings(twice, ctx);
    // Two cycles undo the reversal of each group's children.
    expectSameSettings(original, twice);
    // Only the file remains: the companion and temporary files are gone.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{kConfigFileName});
}

TEST(ConfigRoundTrip, OneCycleReversesEachGroupGroupsFirst) {
    GlobalSettings s;
    SessionTreeNode root(u"Sessions");
    const SessionInfo t = telnet("h", 23);
    // The writer lists children last to first: G2, B, G1, A. The reader then collects groups
    // before sessions, which gives G2, G1, B, A. A second cycle would write A, B, G1, G2 and read
    // G1, G2, A, B.
    root.children.emplace_back(u"A", &t);
    root.children.emplace_back(u"G1");
    root.children.emplace_back(u"B", &t);
    root.children.emplace_back(u"G2");
    s.sessionTree = std::make_unique<SessionTreeNode>(root);
    const std::string doc = settingsDocument(s, contextFor(""));
    EXPECT_LT(doc.find("name=\"B\""), doc.find("name=\"A\""));
    GlobalSettings back = loadText(doc);
    ASSERT_TRUE(back.sessionTree);
    std::vector<std::u16string> names;
    for (const auto& c : back.sessionTree->children) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"G2", u"G1", u"B", u"A"}));
}

TEST(ConfigRoundTrip, LocalAndUnknownSessionsAreWrittenButNotRead) {
    GlobalSettings s;
    SessionTreeNode root(u"Sessions");
    SessionInfo local;
    local.protocol = ProtocolKind::Local;
    SessionInfo odd;
    odd.protocol = ProtocolKind(9);
    root.children.emplace_back(u"local", &local);
    root.children.emplace_back(u"odd", &odd);
    s.sessionTree = std::make_unique<SessionTreeNode>(root);
    const std::string doc = settingsDocument(s, contextFor(""));
    EXPECT_NE(doc.find("<protocol>Local</protocol>"), std::string::npos);
    EXPECT_NE(doc.find("<protocol>unknown</protocol>"), std::string::npos);
    GlobalSettings back = loadText(doc);
    ASSERT_TRUE(back.sessionTree);
    // The root group is still read; the two sessions in it are dropped, so the tree exists but has
    // no children.
    EXPECT_TRUE(back.sessionTree->children.empty());
}

TEST(ConfigRoundTrip, ChainOf100000GroupsWithoutRecursion) {
    constexpr int kDepth = 100000;
    GlobalSettings s;
    // The tree is built in place and later walked in a loop: expectSameTree recurses once per
    // level and could exhaust the stack at this depth. Both trees are also destroyed at the end of
    // the test, so their destruction has to cope with the depth too.
    s.sessionTree = std::make_unique<SessionTreeNode>(u"Sessions");
    SessionTreeNode* cur = s.sessionTree.get();
    for (int i = 0; i < kDepth; ++i) {
        cur->children.emplace_back(u"g");
        // The pointer stays valid because a group gets no second child: another emplace_back on
        // the same vector could move the element cur points to.
        cur = &cur->children.back();
    }
    const SessionInfo leaf = telnet("deep", 23);
    cur->children.emplace_back(u"leaf", &leaf);

    TempDir dir;
    const ConfigContext ctx = contextFor(dir.path());
    // The limit below is 40 bytes a level, 4,000,000 in all. An opening tag with its one-letter
    // name and the closing tag take 24, while indentation of even one character per level would
    // add billions.
    ASSERT_TRUE(saveSettings(s, ctx));
    // Deep trees are written without indentation (it would grow with the
    // square of the depth).
    EXPECT_LT(readFile(dir.file(kConfigFileName)).size(), size_t(kDepth) * 40);
    GlobalSettings back;
    loadSettings(back, ctx);
    ASSERT_TRUE(back.sessionTree);
    int depth = 0;
    const SessionTreeNode* n = back.sessionTree.get();
    // Follows the first child down and counts the steps: 100000 groups and then the leaf, so
    // kDepth + 1. The loop ends at the session because isGroup() is false for it.
    while (n->isGroup() && !n->children.empty()) {
        n = &n->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, kDepth + 1);
    EXPECT_EQ(n->name, u"leaf");
    ASSERT_FALSE(n->isGroup());
    EXPECT_EQ(n->session->telnetHost, "deep");
}

TEST(ConfigRoundTrip, MegabyteTextsAndAttributes) {
    GlobalSettings s;
    ButtonCategory c;
    c.name = std::u16string(1 << 20, u'n');
    c.buttons.push_back({std::u16string(1 << 20, u'l'), std::u16string(4 << 20, u's'), u"d"});
    s.buttonCategories = {c};
    GlobalSettings back = loadText(settingsDocument(s, contextFor("")));
    expectSameButtons(s.buttonCategories, back.buttonCategories);
}

// The written form against a reviewed copy: no BOM, no declaration, the
// section and child order, "#%06x" colours, flag spellings, and the
// reversed session fields.
TEST(ConfigWriter, DefaultsWithOneSessionMatchTheGoldenFile) {
    // Apart from this session the settings are at their defaults, so a changed default that is
    // written, or a new element, alters the output and the fixture has to follow.
    // TerminalTypeIsLinuxUnlessXterm256 reads the same fixture.
    GlobalSettings s;
    SessionTreeNode root(u"Sessions");
    const SessionInfo a = ssh("host", 22, "me", false);
    root.children.emplace_back(u"a", &a);
    s.sessionTree = std::make_unique<SessionTreeNode>(root);
    EXPECT_EQ(settingsDocument(s, contextFor("")), readFile(fixture("golden_defaults.conf")));
}

// A conforming reader (pugixml with its end-of-line handling on, as any
// XML tool) reads the same script back byte for byte: no raw CR is left
// for it to turn into LF.
TEST(ConfigWriter, CarriageReturnsInTextSurviveAnyConformingReader) {
    GlobalSettings s;
    ButtonCategory c;
    c.name = u"g";
    // The scripts cover a CR at the end, CR LF pairs, and runs of CR and LF around blanks. The
    // description carries a CR as well, because parsers turn a raw one in an attribute into a
    // blank.
    for (const char16_t* script : {u"ls\r", u"a\r\nb\r\n", u"\r\r\n\n x \r"})
        c.buttons.push_back({u"b", script, u"d\rd"});
    s.buttonCategories = {c};
    const std::string doc = settingsDocument(s, contextFor(""));
    EXPECT_EQ(doc.find('\r'), std::string::npos) << "a raw CR in the written file";
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(doc.c_str()));  // parse_default: CR LF and CR become LF
    size_t i = 0;
    for (pugi::xml_node b : parsed.child("Kestrum").child("ButtonGroup").child("group").children("button")) {
        // Stops before an extra button is compared with an element past the end. The count after
        // the loop covers the opposite case: if the path to the buttons were wrong, the loop would
        // not run at all and these comparisons would pass unseen.
        ASSERT_LT(i, c.buttons.size());
        EXPECT_EQ(utf8ToUtf16(b.text().get()), c.buttons[i].script) << "button " << i;
        EXPECT_EQ(utf8ToUtf16(b.attribute("description").value()), u"d\rd");
        ++i;
    }
    EXPECT_EQ(i, c.buttons.size());
    expectSameButtons(s.buttonCategories, loadText(doc).buttonCategories);
}

TEST(ConfigWriter, NoTreeGivesAnEmptySessionSection) {
    GlobalSettings s;
    const std::string doc = settingsDocument(s, contextFor(""));
    EXPECT_NE(doc.find("<Session />"), std::string::npos);
    EXPECT_EQ(doc.find("SelectSplitterExclude"), std::string::npos);
    EXPECT_FALSE(loadText(doc).sessionTree);
}

TEST(ConfigReader, NoFileGivesDefaults) {
    TempDir dir;
    GlobalSettings s;
    loadSettings(s, contextFor(dir.path()));
    expectSameSettings(s, GlobalSettings());
    EXPECT_TRUE(dir.entries().empty());
    GlobalSettings none;
    loadSettings(none, contextFor(""));  // no APPDATA: defaults, nothing read
    expectSameSettings(none, GlobalSettings());
}

TEST(ConfigReader, TerminalChildrenAndColoursInAnyOrder) {
    const GlobalSettings s = loadFixture("terminal_shuffled.conf");
    // Numbers are read from their leading digits, and an element that is present without digits
    // gives 0, which differs from an absent element that keeps its default.
    EXPECT_EQ(s.PasteLines, 12);       // "12abc"
    EXPECT_EQ(s.ScrollbackSize, 0);    // no digits: 0, not the default
    EXPECT_EQ(s.LineSpacing, INT32_MAX);
    EXPECT_EQ(s.TxBaudrate, 0);        // 1200 is not in the pacing table
    EXPECT_FALSE(s.CopyOnSelect);
    EXPECT_FALSE(s.PasteOnRbutton);    // a digit flag: "true" reads as 0
    EXPECT_TRUE(s.SelectOnDbClick);    // absent: default
    EXPECT_TRUE(s.SelectSplitterCustomize);
    EXPECT_EQ(s.SelectSplitterExclude, u"-_.");
    EXPECT_EQ(s.colors[18], 0x123456u);
    EXPECT_EQ(s.colors[5], 0u);         // empty
    EXPECT_EQ(s.colors[4], 0u);         // no leading '#'
    EXPECT_EQ(s.colors[0], 0x00102030u);
    EXPECT_EQ(s.colors[8], 0u);         // blank before '#'
    EXPECT_EQ(s.colors[7], 0xFFFFFFFFu);
    EXPECT_EQ(s.colors[1], kDefaultColors[1]);
    EXPECT_EQ(s.PointSize, 105);
    // PointSize is kept in tenths, and the division to whole points comes before scaling: 105 / 10
    // = 10, 10 * 96 / 72 = 13.33, so 13. Scaling 10.5 points would give 14.
    EXPECT_EQ(s.font.lfHeight, -13);    // 10 whole points at 96 DPI; "Height" ignored
    EXPECT_EQ(s.font.lfItalic, 300 & 0xFF);
    EXPECT_EQ(s.font.lfWeight, -700);
    EXPECT_EQ(s.font.lfCharSet, 0);
    // A Windows LOGFONT face name has room for 32 units including the terminating zero, hence the
    // cut after 31, here in the middle of a word.
    EXPECT_EQ(s.font.lfFaceName, u"An Extremely Long Font Face Nam");  // 31 units
    EXPECT_TRUE(s.DataDump);
}

TEST(ConfigReader, FontHeightFollowsPointSizeAndScreen) {
    const std::string withFont = "<Kestrum><Terminal><Font><PointSize>100</PointSize></Font></Terminal></Kestrum>";
    const std::string fontNoSize = "<Kestrum><Terminal><Font/></Terminal></Kestrum>";
    const std::string noFont = "<Kestrum><Terminal/></Kestrum>";
    // 10 * 144 / 72 = 20. A DPI of 0 or below cannot be used for scaling, so the height stays at
    // its default of -15, whatever the point size.
    EXPECT_EQ(loadText(withFont, 144).font.lfHeight, -20);
    EXPECT_EQ(loadText(withFont, 0).font.lfHeight, -15);    // no screen DC: unchanged
    EXPECT_EQ(loadText(withFont, -1).font.lfHeight, -15);
    // A Font element without a size still triggers the computation, from the default 110: 11 * 144
    // / 72 = 22. Without the Font element nothing is computed, and -15 stays even at 144 DPI.
    EXPECT_EQ(loadText(fontNoSize, 144).font.lfHeight, -22);  // default 110: 11 pt
    EXPECT_EQ(loadText(noFont, 144).font.lfHeight, -15);
}

TEST(ConfigReader, ViewFlagsOnlyInWrittenOrder) {
    // File order: ButtonBar, Menu, Statusbar, SessionManager, Toolbar.
    const GlobalSettings s = loadFixture("view_reversed.conf");
    // The reader looks for Menu, Toolbar, Statusbar, SessionManager and ButtonBar in that order,
    // and each search starts after the last element found. Here Menu is second and Toolbar last,
    // so nothing is left for the other three and they keep their defaults.
    EXPECT_FALSE(s.Menu);
    EXPECT_FALSE(s.Toolbar);          // found after Menu
    EXPECT_TRUE(s.Statusbar);         // before Toolbar: not seen
    EXPECT_FALSE(s.SessionManager);   // not seen, nor its width
    EXPECT_EQ(s.SessionManagerWidth, 240);
    EXPECT_FALSE(s.ButtonBar);        // "true" in the file, but first
    const GlobalSettings w = loadText(
        "<Kestrum><View><SessionManager width=\"\">true</SessionManager><ButtonBar>true</ButtonBar></View></Kestrum>");
    EXPECT_TRUE(w.SessionManager);
    EXPECT_EQ(w.SessionManagerWidth, 240);  // empty attribute keeps the width
    EXPECT_TRUE(w.ButtonBar);
    EXPECT_EQ(loadText("<Kestrum><View><SessionManager width=\"12px\"/></View></Kestrum>").SessionManagerWidth, 12);
}

TEST(ConfigReader, SessionTreeRules) {
    const GlobalSettings s = loadFixture("sessions.conf");
    ASSERT_TRUE(s.sessionTree);
    const SessionTreeNode& root = *s.sessionTree;
    EXPECT_EQ(root.name, u"Sessions");
    std::vector<std::u16string> names;
    for (const auto& c : root.children) names.push_back(c.name);
    // Groups first, then sessions, each in file order; dropped: the Local
    // session, the nameless group with its contents, the empty Telnet host,
    // the nameless session, the SSH2 session without port, "ssh2".
    EXPECT_EQ(names, (std::vector<std::u16string>{u"outer", u"minimal ssh", u"telnet", u"full ssh"}));

    const SessionTreeNode* minimal = childNamed(root, u"minimal ssh");
    ASSERT_TRUE(minimal && minimal->session);
    expectSameSession(*minimal->session, ssh("ssh.example.org", 2222, "", false), "minimal");
    const SessionTreeNode* full = childNamed(root, u"full ssh");
    ASSERT_TRUE(full && full->session);
    expectSameSession(*full->session, ssh("10.0.0.1", 22, "root", true), "full");
    const SessionTreeNode* tel = childNamed(root, u"telnet");
    ASSERT_TRUE(tel && tel->session);
    // The low 16 bits of 65536 are 0. The session is kept with that port, unlike a forward, which
    // an out-of-range listen port causes to be dropped.
    EXPECT_EQ(tel->session->telnetPort, 0);  // 65536 kept in 16 bits

    const SessionTreeNode* outer = childNamed(root, u"outer");
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->children.size(), 2u);
    EXPECT_EQ(outer->children[0].name, u"inner");
    EXPECT_TRUE(outer->children[0].isGroup());
    ASSERT_FALSE(outer->children[1].isGroup());
    expectSameSession(*outer->children[1].session, serial(3, 115200, 7, 1, 2), "serial");
}

// Line ends for every protocol, the serial extras only for serial sessions;
// unknown or out-of-range values read as the defaults, a long delay is cut.
TEST(ConfigReader, SendingSettingsAndSerialExtras) {
    const auto session = [](const std::string& fields) {
        const GlobalSettings s = loadText("<Kestrum><Session><group name=\"Sessions\"><session name=\"s\">" + fields +
                                          "</session></group></Session></Kestrum>");
        EXPECT_TRUE(s.sessionTree && s.sessionTree->children.size() == 1);
        // The lambda returns a value, so ASSERT macros cannot be used in it; the fallback to a
        // default SessionInfo keeps a failed load from dereferencing a missing child.
        return s.sessionTree && !s.sessionTree->children.empty() ? *s.sessionTree->children[0].session : SessionInfo();
    };
    const std::string serialLine =
        "<protocol>Serial</protocol><com>2</com><baudrate>9600</baudrate><databits>8</databits>"
        "<stopbits>0</stopbits><parity>0</parity>";
    const std::string sshLine = "<protocol>SSH2</protocol><host>h</host><port>22</port>";
    SessionInfo s = session(serialLine + "<LineEnds>CRLF</LineEnds><FlowControl>2</FlowControl>"
                                         "<LocalEcho>true</LocalEcho><PasteLineDelay>20</PasteLineDelay>");
    EXPECT_EQ(s.lineEnds, LineEnds::CRLF);
    EXPECT_EQ(s.flowControl, kFlowRtsCts);
    EXPECT_TRUE(s.localEcho);
    EXPECT_EQ(s.pasteLineDelayMs, 20u);
    // Names are compared with their case, so crlf falls back to LF, and 4 is no known flow
    // control. The delay does not fit in 32 bits; it is limited to the maximum and not wrapped.
    s = session(serialLine + "<LineEnds>crlf</LineEnds><FlowControl>4</FlowControl>"
                             "<PasteLineDelay>99999999999</PasteLineDelay>");
    EXPECT_EQ(s.lineEnds, LineEnds::LF);
    EXPECT_EQ(s.flowControl, kFlowNone);
    EXPECT_EQ(s.pasteLineDelayMs, kMaxPasteLineDelayMs);
    s = session(sshLine + "<LineEnds>CR</LineEnds><FlowControl>1</FlowControl><LocalEcho>true</LocalEcho>");
    EXPECT_EQ(s.lineEnds, LineEnds::CR);
    EXPECT_EQ(s.flowControl, kFlowNone);
    EXPECT_FALSE(s.localEcho);
}

TEST(ConfigReader, SessionLoginFieldsAreOptionalAndBounded) {
    struct Case {
        const char* elements;
        const char* keyFile;
        bool agent;
        uint32_t keepAlive;
    } cases[] = {
        {"", "", false, 0},
        {"<KeyFile>C:\\k\\id_rsa</KeyFile><AgentForwarding>true</AgentForwarding><KeepAlive>60</KeepAlive>",
         "C:\\k\\id_rsa", true, 60},
        {"<AgentForwarding>yes</AgentForwarding><KeepAlive>4294967296</KeepAlive>", "", false, 86400},
        {"<KeepAlive>-5</KeepAlive>", "", false, 0},
        {"<KeepAlive>ten</KeepAlive><KeyFile/>", "", false, 0},
    };
    // The bounds in the table: 4294967296 is 2^32, which would wrap to 0 in 32 bits but has to end
    // at the limit of 86400 seconds, one day. A negative number and a word give 0, and yes does
    // not count as true.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        const GlobalSettings s = loadText(std::string("<?xml version=\"1.0\"?><Kestrum><Session><group name=\"Sessions\">"
                                                      "<session name=\"s\"><protocol>SSH2</protocol><host>h</host>"
                                                      "<port>22</port>") +
                                          c.elements + "</session></group></Session></Kestrum>");
        ASSERT_TRUE(s.sessionTree);
        ASSERT_EQ(s.sessionTree->children.size(), 1u);
        const SessionInfo& info = *s.sessionTree->children[0].session;
        EXPECT_EQ(info.keyFile, c.keyFile);
        EXPECT_EQ(info.agentForwarding, c.agent);
        EXPECT_EQ(info.keepAliveSeconds, c.keepAlive);
    }
}

// Forwards: the default listen address, and every forward that cannot be
// opened as written dropped on its own while the session and the others stay.
TEST(ConfigReader, ForwardsAreOptionalAndIncompleteOnesAreDropped) {
    // Seven forwards, two kept. Dropped are the lower-case kind, listen port 70000 (not reduced to
    // 4464), the remote one without a host, the one whose listen address is present but empty, and
    // the one without a kind. The dynamic one loses its target host and port.
    const GlobalSettings s = loadText(
        "<Kestrum><Session><group name=\"Sessions\"><session name=\"s\"><protocol>SSH2</protocol>"
        "<host>h</host><port>22</port><Forwards>"
        "<Forward><Kind>L</Kind><ListenPort>8080</ListenPort><Host>db</Host><Port>5432</Port></Forward>"
        "<Forward><Kind>l</Kind><ListenPort>1</ListenPort><Host>db</Host><Port>1</Port></Forward>"
        "<Forward><Kind>L</Kind><ListenPort>70000</ListenPort><Host>db</Host><Port>1</Port></Forward>"
        "<Forward><Kind>R</Kind><ListenPort>9000</ListenPort><Port>80</Port></Forward>"
        "<Forward><Kind>R</Kind><ListenAddress/><ListenPort>9000</ListenPort><Host>x</Host><Port>80</Port></Forward>"
        "<Forward><Kind>D</Kind><ListenAddress>10.0.0.1</ListenAddress><ListenPort>1080</ListenPort>"
        "<Host>ignored</Host><Port>7</Port></Forward>"
        "<Forward><ListenPort>1</ListenPort></Forward>"
        "</Forwards></session><session name=\"plain\"><protocol>SSH2</protocol><host>h</host><port>22</port>"
        "</session></group></Session></Kestrum>");
    ASSERT_TRUE(s.sessionTree);
    ASSERT_EQ(s.sessionTree->children.size(), 2u);
    const std::vector<PortForward> expected = {{ForwardKind::Local, "127.0.0.1", 8080, "db", 5432},
                                               {ForwardKind::Dynamic, "10.0.0.1", 1080, "", 0}};
    EXPECT_EQ(s.sessionTree->children[0].session->forwards, expected);
    EXPECT_TRUE(s.sessionTree->children[1].session->forwards.empty());
}

// Only "xterm-256color" selects the other type; a file of sessions that
// never chose one (the golden file) saves back byte for byte.
TEST(ConfigReader, TerminalTypeIsLinuxUnlessXterm256) {
    const struct {
        const char* element;
        const char* type;
    } cases[] = {
        {"", kTerminalLinux},
        {"<TerminalType>xterm-256color</TerminalType>", kTerminalXterm256},
        {"<TerminalType>linux</TerminalType>", kTerminalLinux},
        {"<TerminalType>XTERM-256COLOR</TerminalType>", kTerminalLinux},
        {"<TerminalType>vt100</TerminalType>", kTerminalLinux},
        {"<TerminalType/>", kTerminalLinux},
        {"<TerminalType><x>xterm-256color</x></TerminalType>", kTerminalLinux},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        for (const char* protocol : {"<protocol>SSH2</protocol><host>h</host><port>22</port>",
                                     "<protocol>Telnet</protocol><host>h</host><port>23</port>"}) {
            const GlobalSettings s = loadText(std::string("<Kestrum><Session><group name=\"Sessions\"><session name=\"s\">") +
                                              protocol + c.element + "</session></group></Session></Kestrum>");
            ASSERT_TRUE(s.sessionTree && s.sessionTree->children.size() == 1);
            EXPECT_EQ(s.sessionTree->children[0].session->terminalType, c.type);
        }
    }
    // The fixture holds one session, so the reversal of children has no effect and a single cycle
    // has to give the same bytes.
    const std::string golden = readFile(fixture("golden_defaults.conf"));
    const GlobalSettings old = loadText(golden);
    EXPECT_EQ(settingsDocument(old, contextFor("")), golden);
}

TEST(ConfigReader, RootGroupMustBeNamedSessionsExactly) {
    EXPECT_FALSE(loadFixture("sessions_lowercase_root.conf").sessionTree);
}

TEST(ConfigReader, ButtonGroups) {
    const GlobalSettings s = loadFixture("buttons.conf");
    ASSERT_EQ(s.buttonCategories.size(), 2u);  // "Default" gave way; the nameless group is skipped
    const ButtonCategory& tools = s.buttonCategories[0];
    EXPECT_EQ(tools.name, u"Tools");
    EXPECT_EQ(tools.active, 1);
    EXPECT_EQ(tools.fix, 0);  // "True" is not "true"
    ASSERT_EQ(tools.buttons.size(), 3u);
    EXPECT_EQ(tools.buttons[0].label, u"ls");
    EXPECT_EQ(tools.buttons[0].description, u"list");
    EXPECT_EQ(tools.buttons[0].script, u"ls -l\r\n");
    EXPECT_EQ(tools.buttons[1].script, u"  ");
    EXPECT_EQ(tools.buttons[2].label, u"");
    EXPECT_EQ(tools.buttons[2].script, u"<% print(\"a < b\") %>");
    EXPECT_EQ(s.buttonCategories[1].name, u"Net");
    EXPECT_EQ(s.buttonCategories[1].fix, 1);
    EXPECT_EQ(s.buttonCategories[1].active, 0);
    EXPECT_TRUE(s.buttonCategories[1].buttons.empty());

    const GlobalSettings kept = loadFixture("buttons_empty_names.conf");
    expectSameButtons(kept.buttonCategories, defaultButtonCategories());
}

TEST(ConfigReader, DocumentsThatAreRefused) {
    for (const char* name : {"wrong_root.conf", "two_roots.conf", "truncated.conf"}) {
        SCOPED_TRACE(name);
        const std::string text = readFile(fixture(name));
        GlobalSettings s;
        EXPECT_FALSE(loadSettingsFromMemory(s, text.data(), text.size(), contextFor("")));
        EXPECT_FALSE(s.DataDump);
    }
}

TEST(ConfigReader, ByteOrderMarksAndUtf16WithoutOne) {
    const std::u16string face = u"Caf\u00E9 \u20AC \U0001D11E";
    const std::string body = "<Kestrum><Terminal><Font><FaceName>" + utf16ToUtf8(face) +
                             "</FaceName></Font></Terminal></Kestrum>";
    const std::u16string wide = utf8ToUtf16(body);
    const auto utf16 = [&](bool bigEndian, bool bom, const std::u16string& text) {
        std::string out;
        // Works on UTF-16 units, not characters, so a surrogate pair is two units, each with its
        // bytes in the chosen order. U+FEFF goes through the same loop and comes out as FF FE or
        // FE FF.
        for (char16_t c : (bom ? u"\uFEFF" : u"") + text) {
            const char hi = char(c >> 8), lo = char(c & 0xFF);
            out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    // The declaration says UTF-16 without a byte order, so the order has to come from the BOM or,
    // in the variant without one, from the bytes themselves: the first character is 3C 00 or 00
    // 3C.
    const std::u16string declared = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + wide;
    const std::pair<const char*, std::string> variants[] = {
        {"utf-8", body},
        {"utf-8 bom", "\xEF\xBB\xBF" + body},
        {"utf-16le bom", utf16(false, true, wide)},
        {"utf-16be bom", utf16(true, true, wide)},
        {"utf-16le", utf16(false, false, wide)},
        {"utf-16be", utf16(true, false, wide)},
        {"utf-16le declared", utf16(false, false, declared)},
        {"utf-16be declared bom", utf16(true, true, declared)},
    };
    for (const auto& [what, bytes] : variants) {
        SCOPED_TRACE(what);
        EXPECT_EQ(loadText(bytes).font.lfFaceName, face);
    }
}

TEST(ConfigReader, DeclaredEightBitEncodings) {
    const GlobalSettings cp = loadFixture("declared_windows1252.conf");
    EXPECT_EQ(cp.font.lfFaceName, u"Caf\u00E9 \u20AC");
    ASSERT_TRUE(cp.sessionTree);
    ASSERT_EQ(cp.sessionTree->children.size(), 1u);
    EXPECT_EQ(cp.sessionTree->children[0].name, u"\u00E9t\u00E9");
    EXPECT_EQ(cp.sessionTree->children[0].session->telnetHost, "h\xF4te");  // ANSI bytes
    // Byte 0x80 is the euro sign in Windows-1252 and the control U+0080 in Latin-1, so a reader
    // that treated the two alike would fail in one of these fixtures.
    EXPECT_EQ(loadFixture("declared_latin1.conf").font.lfFaceName, u"Caf\u00E9 \u0080");
}

TEST(ConfigReader, HostAndUserGoThroughTheAnsiCodec) {
    // A codec that marks its work, to show which strings pass through it.
    struct Marking : AnsiCodec {
        // The marks differ by direction: a less-than sign for bytes to UTF-16, used when saving,
        // and a square bracket for the way back, used when loading.
        std::u16string toUtf16(const std::string& a) const override { return u"<" + Windows1252Codec().toUtf16(a); }
        std::string fromUtf16(const std::u16string& t) const override { return "[" + Windows1252Codec().fromUtf16(t); }
    } codec;
    ConfigContext ctx = contextFor("");
    ctx.codec = &codec;
    GlobalSettings s;
    SessionTreeNode root(u"Sessions");
    const SessionInfo a = ssh("h\xE9", 22, "u", false);
    root.children.emplace_back(u"n", &a);
    s.sessionTree = std::make_unique<SessionTreeNode>(root);
    const std::string doc = settingsDocument(s, ctx);
    EXPECT_NE(doc.find("<host>&lt;h\xC3\xA9</host>"), std::string::npos);
    EXPECT_NE(doc.find("<user>&lt;u</user>"), std::string::npos);
    EXPECT_NE(doc.find("name=\"n\""), std::string::npos);  // names are UTF-16 already
    GlobalSettings back;
    ASSERT_TRUE(loadSettingsFromMemory(back, doc.data(), doc.size(), ctx));
    // On saving, the host got the less-than sign in front, and on loading the bracket was put
    // before that. One mark of each kind shows a single pass in each direction.
    EXPECT_EQ(back.sessionTree->children[0].session->sshHost, "[<h\xE9");
    EXPECT_EQ(back.sessionTree->children[0].session->user, "[<u");
}

TEST(ConfigReader, InvalidUtf8AndUtf16DoNotHurt) {
    EXPECT_EQ(loadFixture("invalid_utf8.conf").font.lfFaceName,
              u"a\uFFFDb\uFFFD(c\uFFFD\uFFFD\uFFFDd\U0001F600");
    // UTF-16 with unpaired surrogates in a name: the rest is still read.
    std::string bytes = "\xFF\xFE";
    // D800 is a high surrogate with no low one after it, DC00 a low one with no high one before.
    // The literal is split after D800 because the b would otherwise be read as another hex digit.
    const std::u16string text = u"<Kestrum><Terminal><Font><FaceName>a\xD800" u"b\xDC00</FaceName>"
                                u"<Weight>900</Weight></Font></Terminal></Kestrum>";
    for (char16_t c : text) bytes += std::string{char(c & 0xFF), char(c >> 8)};
    const GlobalSettings s = loadText(bytes);
    EXPECT_EQ(s.font.lfWeight, 900);
    EXPECT_EQ(s.font.lfFaceName.substr(0, 1), u"a");
}

TEST(ConfigReader, GarbageNeverCrashes) {
    // The seed is fixed, and the standard defines the sequence of mt19937, so a failing round can
    // be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(size_t(rng() % 2048), '\0');
        for (char& c : bytes) c = char(rng());
        // Odd rounds start with valid opening tags, so that the parser meets the garbage inside an
        // open element.
        if (round % 2) bytes = "<Kestrum><Terminal><Font>" + bytes;
        GlobalSettings s;
        (void)loadSettingsFromMemory(s, bytes.data(), bytes.size(), contextFor(""));
    }
    GlobalSettings s;
    EXPECT_FALSE(loadSettingsFromMemory(s, "", 0, contextFor("")));
    EXPECT_FALSE(loadSettingsFromMemory(s, "\xFF\xFE", 2, contextFor("")));
}

TEST(ConfigReader, DeepNestingOfAnyElement) {
    constexpr int kDepth = 100000;
    std::string deepGroups = "<Kestrum><Session><group name=\"Sessions\">";
    for (int i = 0; i < kDepth; ++i) deepGroups += "<group name=\"g\">";
    deepGroups += "<session name=\"s\"><protocol>Telnet</protocol><host>h</host><port>1</port></session>";
    for (int i = 0; i < kDepth; ++i) deepGroups += "</group>";
    deepGroups += "</group></Session></Kestrum>";
    const GlobalSettings s = loadText(deepGroups);
    ASSERT_TRUE(s.sessionTree);
    // Unclosed: refused as a whole.
    GlobalSettings t;
    // An opening tag takes 16 bytes and a closing one 8, so half of the text ends among the
    // opening tags, with about 75000 groups still open.
    const std::string cut = deepGroups.substr(0, deepGroups.size() / 2);
    EXPECT_FALSE(loadSettingsFromMemory(t, cut.data(), cut.size(), contextFor("")));
    // Deep nesting where nothing is walked.
    std::string deepButtons = "<Kestrum><ButtonGroup>";
    for (int i = 0; i < kDepth; ++i) deepButtons += "<group name=\"x\">";
    for (int i = 0; i < kDepth; ++i) deepButtons += "</group>";
    deepButtons += "</ButtonGroup></Kestrum>";
    // Just the outermost group is a category; the nested ones are neither categories nor buttons
    // and are not followed.
    EXPECT_EQ(loadText(deepButtons).buttonCategories.size(), 1u);
}

TEST(ConfigFallback, CompanionIsReadOnlyWhenTheFileIsUnusable) {
    const std::string a = "<Kestrum><Terminal><PasteLines>1</PasteLines></Terminal></Kestrum>";
    const std::string b = "<Kestrum><Terminal><PasteLines>2</PasteLines></Terminal></Kestrum>";
    // 30 bytes end right after the name PasteLines, before the closing bracket of its tag, so the
    // document is not well-formed.
    const std::string truncated = b.substr(0, 30);
    struct Case {
        const char* what;
        const char* file;  // null: absent
        const char* companion;
        int32_t pasteLines;
    };
    // The pointers lead into a, b and truncated, which have to outlive the table. 10 is the
    // default of PasteLines, expected when neither file can be used.
    const Case cases[] = {
        {"both good", a.c_str(), b.c_str(), 1},
        {"truncated file", truncated.c_str(), b.c_str(), 2},
        {"no file", nullptr, b.c_str(), 2},
        {"wrong root", "<kestrum/>", b.c_str(), 2},
        {"both broken", truncated.c_str(), "\x01\x02", 10},
        {"nothing", nullptr, nullptr, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.file) writeFile(dir.file(kConfigFileName), c.file);
        if (c.companion) writeFile(dir.file(kConfigCompanionName), c.companion);
        GlobalSettings s;
        loadSettings(s, contextFor(dir.path()));
        EXPECT_EQ(s.PasteLines, c.pasteLines);
    }
}

TEST(ConfigFallback, SpecialFilesAreNotOpenedForReading) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file(kConfigFileName).c_str(), 0600), 0);  // would block a plain open
    writeFile(dir.file(kConfigCompanionName), "<Kestrum><Debug><DataDump>true</DataDump></Debug></Kestrum>");
    GlobalSettings s;
    // Opening a FIFO for reading waits for a writer, so a loader that tried it would hang here.
    // The FIFO counts as an unusable file, and the companion is read.
    loadSettings(s, contextFor(dir.path()));
    EXPECT_TRUE(s.DataDump);
}
