// The terminal types the sessions announce, "linux" and "xterm-256color":
// every string the installed terminfo entry lets a host send (everything
// but the key strings, the acsc table and the reply formats u6/u8) is
// listed with infocmp, instantiated with tput and replayed through the core
// on a 40x120 screen. None may write "TD" (nor, under xterm, be ignored as
// unknown), each must give the same screen wherever the stream is cut, and
// the capabilities with a visible effect must have it; under xterm every
// capability must have its expected effect listed.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CaseChecks.h"

namespace {

// Standard output of a shell command; fails the test when it does not exit 0.
std::string output(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, n);
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << " (ncurses-bin and ncurses-base come from scripts/deps.sh)";
    return out;
}

struct Capability {
    std::string name;
    std::string value;  // as infocmp prints it
};

// The entry's string capabilities that a host sends to the terminal.
std::vector<Capability> hostStrings(const std::string& entry) {
    std::vector<Capability> caps;
    std::string text = output("infocmp -1 " + entry);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] != '\t') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;  // a flag or a number
        Capability c{line.substr(1, eq - 1), line.substr(eq + 1)};
        if (!c.value.empty() && c.value.back() == ',') c.value.pop_back();
        // Keys are what the terminal sends; acsc is a table curses reads;
        // u6 and u8 describe the terminal's own replies.
        if (c.name[0] == 'k' || c.name == "acsc" || c.name == "u6" || c.name == "u8") continue;
        caps.push_back(c);
    }
    return caps;
}

// How many parameters a capability takes (%p1 .. %p9).
int parameterCount(const std::string& value) {
    int n = 0;
    for (size_t i = value.find("%p"); i != std::string::npos; i = value.find("%p", i + 2))
        if (i + 2 < value.size() && value[i + 2] >= '1' && value[i + 2] <= '9') n = std::max(n, value[i + 2] - '0');
    return n;
}

// Row 5 "abcdefghijklmnop", row 6 "0123456789", cursor on row 5 column 10
// ("k"): every edit and move below shows against it.
const char kPrelude[] = "\x1b[6;1Habcdefghijklmnop\r\n0123456789\x1b[6;11H";

struct Expectation {
    std::string args{};    // tput parameters
    std::string checks{};  // CaseChecks tokens
    std::string before{};  // fed after the prelude, before the capability
    std::string after{};   // fed after it
    std::string replies{};
};

const std::map<std::string, Expectation>& expectations() {
    static const std::map<std::string, Expectation> table = {
        {"bel", {"", "cur=5,10"}},
        {"blink", {"", "attr=0"}},
        {"bold", {"", "attr=1"}},
        {"civis", {"", "caret=0"}},
        {"clear", {"", "cur=0,0 row:5= row:6="}},
        {"cnorm", {"", "caret=1", "\x1b[?25l"}},
        {"cr", {"", "cur=5,0"}},
        {"csr", {"2 10", "region=2,10 cur=5,10"}},
        {"cub", {"3", "cur=5,7"}},
        {"cub1", {"", "cur=5,9"}},
        {"cud", {"3", "cur=8,10"}},
        {"cud1", {"", "cur=6,10"}},
        {"cuf", {"3", "cur=5,13"}},
        {"cuf1", {"", "cur=5,11"}},
        {"cup", {"4 9", "cur=4,9"}},
        {"cuu", {"3", "cur=2,10"}},
        {"cuu1", {"", "cur=4,10"}},
        {"cvvis", {"", "caret=1", "\x1b[?25l"}},
        {"dch", {"2", "row:5=abcdefghijmnop"}},
        {"dch1", {"", "row:5=abcdefghijlmnop"}},
        {"dim", {"", "attr=0 style={\"dim\":1}"}},
        {"dl", {"1", "row:5=0123456789 row:6="}},
        {"dl1", {"", "row:5=0123456789 row:6="}},
        {"ech", {"2", "row:5=abcdefghij__mnop"}},
        {"ed", {"", "row:5=abcdefghij row:6="}},
        {"el", {"", "row:5=abcdefghij row:6=0123456789"}},
        {"el1", {"", "row:5=__________klmnop"}},
        {"enacs", {"", "g1=1 shift=0"}},
        {"flash", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
        {"home", {"", "cur=0,0"}},
        {"hpa", {"4", "cur=5,4"}},
        {"ht", {"", "cur=5,16"}},
        {"hts", {"", "stop=10"}},
        {"ich", {"2", "row:5=abcdefghij__klmnop"}},
        {"ich1", {"", "row:5=abcdefghij_klmnop"}},
        {"il", {"1", "row:5= row:6=abcdefghijklmnop"}},
        {"il1", {"", "row:5= row:6=abcdefghijklmnop"}},
        {"ind", {"", "cur=6,10"}},
        {"initc", {"1 1000 0 500", "cur=5,10 row:5=abcdefghijklmnop"}},
        {"nel", {"", "cur=6,0"}},
        {"oc", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
        {"op", {"", "attr=0", "\x1b[31;42m"}},
        {"rc", {"", "cur=5,10", "\x1b" "7\x1b[H"}},
        {"rev", {"", "attr=2"}},
        {"ri", {"", "cur=4,10"}},
        {"rmacs", {"", "shift=0", "\x1b)0\x0e"}},
        {"rmam", {"", "wrap=0"}},
        {"rmir", {"", "insert=0", "\x1b[4h"}},
        {"rmpch", {"", "attr=0"}},
        {"rmso", {"", "attr=0", "\x1b[7m"}},
        {"rmul", {"", "attr=0", "\x1b[4m"}},
        {"rs1", {"", "cur=0,0 row:5= row:6= attr=0 g1=0", "\x1b[1m\x1b)0"}},
        {"sc", {"", "cur=5,10", "", "\x1b[H\x1b" "8"}},
        {"setab", {"2", "attr=100000"}},
        {"setaf", {"1", "attr=800"}},
        // Bold (p6) and the alternate set (p9): SO after the attributes.
        {"sgr", {"0 0 0 0 0 1 0 0 1", "attr=1 shift=1 a:5,10=1 row:5=abcdefghij\xe2\x94\x80lmnop", "\x1b)0", "q"}},
        {"sgr0", {"", "attr=0 shift=0", "\x1b[1;31m\x0e"}},
        {"smacs", {"", "shift=1 row:5=abcdefghij\xe2\x94\x8clmnop", "\x1b)0", "l"}},
        {"smam", {"", "wrap=1", "\x1b[?7l"}},
        {"smir", {"", "insert=1 row:5=abcdefghijXklmnop", "", "X"}},
        {"smpch", {"", "attr=0"}},
        {"smso", {"", "attr=2"}},
        {"smul", {"", "attr=4"}},
        {"tbc", {"", "nostop=8 nostop=16 nostop=112"}},
        {"u7", {"", "cur=5,10", "", "", "\x1b[6;11R"}},
        {"u9", {"", "cur=5,10", "", "", "\x1b[?6c"}},
        {"vpa", {"4", "cur=4,10"}},
    };
    return table;
}

// The xterm entry: where its strings mean what the linux ones do, the
// same checks; the rest of its strings below.
const std::map<std::string, Expectation>& xtermExpectations() {
    static const std::map<std::string, Expectation> table = [] {
        std::map<std::string, Expectation> t = expectations();
        const std::map<std::string, Expectation> own = {
            {"cbt", {"", "cur=5,8"}},
            {"cnorm", {"", "caret=1", "\x1b[?25l"}},
            // xterm homes the cursor when the region changes.
            {"csr", {"2 10", "region=2,10 cur=0,0"}},
            {"el1", {"", "row:5=___________lmnop"}},  // the cursor cell too
            {"cvvis", {"", "caret=1", "\x1b[?25l"}},
            {"indn", {"2", "row:3=abcdefghijklmnop row:4=0123456789 row:5= cur=5,10"}},
            {"rin", {"2", "row:7=abcdefghijklmnop row:8=0123456789 row:5= cur=5,10"}},
            {"initc", {"1 1000 0 500", "cur=5,10 row:5=abcdefghijklmnop"}},
            // Concealed text is not kept: it shows.
            {"invis", {"", "attr=0"}},
            {"is2", {"", "insert=0 attr=0 keys=0 region=0,39", "\x1b[4h\x1b[1m\x1b[?1h\x1b[3;9r"}},
            {"rs2", {"", "insert=0 attr=0 keys=0 region=0,39", "\x1b[4h\x1b[1m\x1b[?1h\x1b[3;9r"}},
            {"rs1", {"", "cur=0,0 row:5= row:6= attr=0 g1=0 alt=0", "\x1b[1m\x1b)0\x1b[?1049h"}},
            // No printer, no memory lock, no left/right margins: nothing happens.
            {"mc0", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"mc4", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"mc5", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"meml", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"memu", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"mgc", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"smglp", {"3", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"smglr", {"3 9", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"smgrp", {"9", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"oc", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"rep", {"65 3", "row:5=abcdefghijAAAnop cur=5,13"}},
            {"sitm", {"", "style={\"italic\":1}"}},
            {"ritm", {"", "style=-", "\x1b[3m"}},
            {"smcup", {"", "alt=1 row:5= row:6= cur=5,10"}},
            {"rmcup", {"", "alt=0 row:5=abcdefghijklmnop row:6=0123456789 cur=5,10", "\x1b[?1049h\x1b[HXY\r\n\n"}},
            {"smkx", {"", "keys=1"}},
            {"rmkx", {"", "keys=0", "\x1b[?1h"}},
            {"smm", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
            {"rmm", {"", "cur=5,10 row:5=abcdefghijklmnop"}},
            // G0 is the line-drawing set here (ESC ( 0), not G1 with SO.
            {"sgr", {"0 0 0 0 0 1 0 0 1", "attr=1 shift=0 row:5=abcdefghij\xe2\x94\x80lmnop", "", "q"}},
            {"sgr0", {"", "attr=0 row:5=abcdefghijqlmnop", "\x1b[1;31m\x1b(0", "q"}},
            {"smacs", {"", "shift=0 row:5=abcdefghij\xe2\x94\x8clmnop", "", "l"}},
            {"rmacs", {"", "shift=0 row:5=abcdefghijqlmnop", "\x1b(0", "q"}},
            {"u9", {"", "cur=5,10", "", "", "\x1b[?62;22c"}},
        };
        for (const auto& [name, e] : own) t[name] = e;
        return t;
    }();
    return table;
}

const Geometry kLinuxConsole{40, 120, 200};

std::string screenText(const Term& t) {
    std::string all;
    for (int32_t k = 0; k < t.buffer->usedLines(); ++k) all += t.lineNo(k) + "\n";
    return all;
}

// Every host string of the entry replayed as the test's comment says.
void checkEntry(const std::string& entry, const std::map<std::string, Expectation>& table, bool xterm) {
    const std::vector<Capability> caps = hostStrings(entry);
    // The Debian entries have seventy to ninety such strings; far fewer
    // means the listing broke, not that the terminal got better.
    ASSERT_GT(caps.size(), 50u);
    std::vector<std::string> withoutExpectation;
    for (const Capability& cap : caps) {
        auto found = table.find(cap.name);
        Expectation e = found != table.end() ? found->second : Expectation{};
        if (found == table.end()) withoutExpectation.push_back(cap.name);
        std::string args = e.args;
        if (args.empty())
            for (int i = parameterCount(cap.value); i > 0; --i) args += " 1";
        const std::string bytes = output("tput -T " + entry + " " + cap.name + " " + args);
        SCOPED_TRACE(cap.name + "=" + cap.value + " sent as <" + printable(bytes) + ">");
        ASSERT_FALSE(bytes.empty());

        const std::string stream = kPrelude + e.before + bytes + e.after;
        Term t(kLinuxConsole);
        t.interp->setXterm(xterm);
        t.feed(stream);
        EXPECT_EQ(screenText(t).find("TD"), std::string::npos) << screenText(t);
        EXPECT_EQ(printable(t.side.replies), printable(e.replies));
        checkAll(t, e.checks + (xterm ? " ignored=0" : ""));
        EXPECT_EQ(t.b().invariantViolation(), nullptr);

        const std::string whole = t.json();
        for (size_t cut = 1; cut < stream.size(); ++cut) {
            Term split(kLinuxConsole);
            split.interp->setXterm(xterm);
            split.feed(stream.substr(0, cut));
            split.feed(stream.substr(cut));
            ASSERT_EQ(split.json(), whole) << "split at byte " << cut;
        }
    }
    if (xterm) {
        EXPECT_EQ(testing::PrintToString(withoutExpectation), "{}");
    }
    // A linux capability the table does not know is still checked for
    // "TD"; the list says which ones lack a check of their effect.
    testing::Test::RecordProperty("without_expected_effect", testing::PrintToString(withoutExpectation));
}

}  // namespace

TEST(Terminfo, EveryHostStringOfTheLinuxEntryIsUnderstood) { checkEntry("linux", expectations(), false); }

TEST(Terminfo, EveryHostStringOfTheXtermEntryHasItsEffect) {
    checkEntry("xterm-256color", xtermExpectations(), true);
}
