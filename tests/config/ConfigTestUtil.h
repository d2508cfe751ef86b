// Helpers shared by the configuration tests: a scratch folder removed at the
// end of each test, whole-file access, fixture paths and field-by-field
// comparisons of the records that report which field differs.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/GlobalSettings.h"

namespace configtest {

// The folder is the value of the macro KESTRUM_CONFIG_FIXTURES, so a target that includes this
// header has to define it at compile time; the separator is added here.
inline std::string fixture(const std::string& name) {
    return std::string(KESTRUM_CONFIG_FIXTURES) + "/" + name;
}

// A file that cannot be opened gives an empty string, not a failure, so a wrong fixture name shows
// up later as a mismatch or a refused document. Binary mode keeps CR LF and BOM bytes as they are.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held before. The stream closes when the function returns, so a load that
// follows sees the complete data.
inline void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestrum-config-XXXXXX").string();
        // mkdtemp writes the generated name over the six X characters, so it needs a writable,
        // NUL-terminated copy of the template. If it fails, path_ stays empty.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path_ = ::mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        // Owner rights are restored first, since a test may have taken them away and the entries
        // could then not be removed. The error_code overloads keep a failure from throwing out of
        // the destructor.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, possibly while the other object is still
    // in use.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        // directory_iterator promises no order; sorting lets tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

// EXPECT rather than ASSERT throughout, so that one run reports each differing field. A field
// added to SessionInfo has to be added here too, or the round-trip tests will not notice its loss.
inline void expectSameSession(const SessionInfo& a, const SessionInfo& b, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(a.protocol, b.protocol);
    EXPECT_EQ(a.sshHost, b.sshHost);
    EXPECT_EQ(a.sshPort, b.sshPort);
    EXPECT_EQ(a.user, b.user);
    EXPECT_EQ(a.password, b.password);
    EXPECT_EQ(a.telnetHost, b.telnetHost);
    EXPECT_EQ(a.telnetPort, b.telnetPort);
    EXPECT_EQ(a.baudrate, b.baudrate);
    EXPECT_EQ(a.com, b.com);
    EXPECT_EQ(a.parity, b.parity);
    EXPECT_EQ(a.databits, b.databits);
    EXPECT_EQ(a.stopbits, b.stopbits);
    EXPECT_EQ(a.explorer, b.explorer);
    EXPECT_EQ(a.lineEnds, b.lineEnds);
    EXPECT_EQ(a.flowControl, b.flowControl);
    EXPECT_EQ(a.localEcho, b.localEcho);
    EXPECT_EQ(a.pasteLineDelayMs, b.pasteLineDelayMs);
    EXPECT_EQ(a.keyFile, b.keyFile);
    EXPECT_EQ(a.agentForwarding, b.agentForwarding);
    EXPECT_EQ(a.keepAliveSeconds, b.keepAliveSeconds);
    EXPECT_EQ(a.jumpHost, b.jumpHost);
    EXPECT_EQ(a.forwards, b.forwards);
    EXPECT_EQ(a.backspaceSendsCtrlH, b.backspaceSendsCtrlH);
    EXPECT_EQ(a.terminalType, b.terminalType);
}

// Small trees only (recursive).
inline void expectSameTree(const SessionTreeNode& a, const SessionTreeNode& b, const std::string& where = "/") {
    // The narrowing copy serves as a trace label and garbles names beyond ASCII; the names
    // themselves are compared in full below. For the root Sessions the label is /Sessions/.
    const std::string here = where + std::string(a.name.begin(), a.name.end()) + "/";
    SCOPED_TRACE(here);
    EXPECT_TRUE(a.name == b.name);
    // Both nodes have to be of one kind before the sessions are dereferenced. ASSERT leaves just
    // this call, so the caller goes on with the next sibling.
    ASSERT_EQ(a.isGroup(), b.isGroup());
    if (!a.isGroup()) expectSameSession(*a.session, *b.session, here);
    ASSERT_EQ(a.children.size(), b.children.size());
    for (size_t i = 0; i < a.children.size(); ++i) expectSameTree(a.children[i], b.children[i], here);
}

inline void expectSameFont(const FontRecord& a, const FontRecord& b) {
    EXPECT_EQ(a.lfHeight, b.lfHeight);
    EXPECT_EQ(a.lfWidth, b.lfWidth);
    EXPECT_EQ(a.lfEscapement, b.lfEscapement);
    EXPECT_EQ(a.lfOrientation, b.lfOrientation);
    EXPECT_EQ(a.lfWeight, b.lfWeight);
    EXPECT_EQ(a.lfItalic, b.lfItalic);
    EXPECT_EQ(a.lfUnderline, b.lfUnderline);
    EXPECT_EQ(a.lfStrikeOut, b.lfStrikeOut);
    EXPECT_EQ(a.lfCharSet, b.lfCharSet);
    EXPECT_EQ(a.lfOutPrecision, b.lfOutPrecision);
    EXPECT_EQ(a.lfClipPrecision, b.lfClipPrecision);
    EXPECT_EQ(a.lfQuality, b.lfQuality);
    EXPECT_EQ(a.lfPitchAndFamily, b.lfPitchAndFamily);
    EXPECT_TRUE(a.lfFaceName == b.lfFaceName);
}

// Order matters: categories and buttons are matched by index, and the size checks come first so
// that b is never indexed past its end.
inline void expectSameButtons(const std::vector<ButtonCategory>& a, const std::vector<ButtonCategory>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("category " + std::to_string(i));
        EXPECT_EQ(a[i].active, b[i].active);
        EXPECT_EQ(a[i].fix, b[i].fix);
        EXPECT_TRUE(a[i].name == b[i].name);
        ASSERT_EQ(a[i].buttons.size(), b[i].buttons.size());
        for (size_t j = 0; j < a[i].buttons.size(); ++j) {
            SCOPED_TRACE("button " + std::to_string(j));
            EXPECT_TRUE(a[i].buttons[j].label == b[i].buttons[j].label);
            EXPECT_TRUE(a[i].buttons[j].description == b[i].buttons[j].description);
            EXPECT_TRUE(a[i].buttons[j].script == b[i].buttons[j].script);
        }
    }
}

inline void expectSameSettings(const GlobalSettings& a, const GlobalSettings& b) {
    EXPECT_EQ(a.Menu, b.Menu);
    EXPECT_EQ(a.Toolbar, b.Toolbar);
    EXPECT_EQ(a.Statusbar, b.Statusbar);
    EXPECT_EQ(a.SessionManager, b.SessionManager);
    EXPECT_EQ(a.ButtonBar, b.ButtonBar);
    EXPECT_EQ(a.SessionManagerWidth, b.SessionManagerWidth);
    EXPECT_EQ(a.colors, b.colors);
    expectSameFont(a.font, b.font);
    EXPECT_EQ(a.PointSize, b.PointSize);
    EXPECT_EQ(a.LineSpacing, b.LineSpacing);
    EXPECT_EQ(a.ScrollbackSize, b.ScrollbackSize);
    EXPECT_EQ(a.TxBaudrate, b.TxBaudrate);
    EXPECT_EQ(a.PasteLines, b.PasteLines);
    EXPECT_EQ(a.DataDump, b.DataDump);
    EXPECT_EQ(a.CopyOnSelect, b.CopyOnSelect);
    EXPECT_EQ(a.PasteOnRbutton, b.PasteOnRbutton);
    EXPECT_EQ(a.SelectOnDbClick, b.SelectOnDbClick);
    EXPECT_EQ(a.SelectSplitterCustomize, b.SelectSplitterCustomize);
    EXPECT_TRUE(a.SelectSplitterExclude == b.SelectSplitterExclude);
    EXPECT_EQ(a.ConfirmExit, b.ConfirmExit);
    EXPECT_EQ(a.KeepSessionTitle, b.KeepSessionTitle);
    EXPECT_EQ(a.LogTimeStamp, b.LogTimeStamp);
    EXPECT_EQ(a.LogAppend, b.LogAppend);
    // Either both trees exist or neither does; the next line dereferences b after testing a alone.
    ASSERT_EQ(a.sessionTree == nullptr, b.sessionTree == nullptr);
    if (a.sessionTree) expectSameTree(*a.sessionTree, *b.sessionTree);
    expectSameButtons(a.buttonCategories, b.buttonCategories);
}

}  // namespace configtest
