// The Lua script host: templates to output (print and nprint, errors,
// literal blocks, one state per run), the `dialog` function through a
// recording ScriptDialogs, and the limits that keep a script from freezing
// or ending the program or loading native code.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "buttons/ScriptHost.h"

namespace {

using namespace std::chrono_literals;

struct Outcome {
    int status;
    std::string text;  // the result on success, the error text on failure
};

// The result string starts with a marker value, so a failed run that wrote partial output into it
// would be noticed. The check is an EXPECT, which records the failure and still lets the caller
// receive its Outcome. With dialogs left null the script runs without a user interface.
Outcome runTemplate(ScriptHost& host, const std::string& tmpl, ScriptDialogs* dialogs = nullptr) {
    std::string result = "untouched";
    int status = host.run(dialogs, tmpl, result);
    if (status != 0) {
        EXPECT_EQ(result, "untouched") << "a failed run leaves the result alone";
    }
    // The error text is copied out here because the next run on the same host may replace it.
    return {status, status == 0 ? result : host.errorText()};
}

TEST(ScriptHost, TemplatesProduceTheirTextWithBlocksReplacedByWhatTheyPrint) {
    const struct {
        const char* tmpl;
        const char* out;
    } cases[] = {
        {"ls -l\n", "ls -l\n"},
        {"a<%print(2)%>b", "a2\nb"},
        {"a<%nprint(2)%>b", "a2b"},
        {"<%nprint(1, 2)%>", "12"},
        {"<%nprint()%>", ""},
        {"<%print()%>", "\n"},
        {"<%print(1, 'x', nil, true)%>", "1\tx\tnil\ttrue\n"},
        {"<%print(1.5, 2^53)%>", "1.5\t9.007199254741e+15\n"},
        {"<%x = 6 * 7%>[<%nprint(x)%>]", "[42]"},  // one state for all blocks of a run
        {"<%for i = 1, 3 do nprint(i, ',') end%>", "1,2,3,"},
        {"echo <%nprint(string.upper('hi'))%> <%", "echo HI <%"},  // unterminated: literal
        {"<%", "<%"},
        {"<% %>", ""},
        {"<%print(os.time() > 0, math.max(1, 5), utf8.char(72), table.concat({1, 2}, '-'))%>", "true\t5\tH\t1-2\n"},
        {"<%print(coroutine.wrap(function() coroutine.yield(7) end)())%>", "7\n"},
        {"<%print(io, type(debug.traceback), debug.debug)%>", "nil\tfunction\tnil\n"},
        // __tostring is honoured like Lua's own print
        {"<%print(setmetatable({}, {__tostring = function() return 'obj' end}))%>", "obj\n"},
        {"a\r\nb", "a\r\nb"},  // plain text is copied byte for byte
    };
    // One host serves all the cases, so output or globals left over from one template would show
    // up in a later one.
    ScriptHost host;
    for (const auto& c : cases) {
        Outcome o = runTemplate(host, c.tmpl);
        EXPECT_EQ(o.status, 0) << c.tmpl << ": " << o.text;
        EXPECT_EQ(o.text, c.out) << c.tmpl;
    }
}

// The first run proves that a global survives from block to block; the second reads the same name
// on the same host and must print nil.
TEST(ScriptHost, ASecondRunStartsFromAFreshState) {
    ScriptHost host;
    EXPECT_EQ(runTemplate(host, "<%x = 1%><%nprint(x)%>").text, "1");
    EXPECT_EQ(runTemplate(host, "<%nprint(x)%>").text, "nil");
}

TEST(ScriptHost, FailuresReportLuaMessagesAndStopTheRun) {
    // line: the template's line the message names (0: none)
    const struct {
        const char* tmpl;
        const char* error;
        int line;
    } cases[] = {
        {"<%x = = 1%>", "[string \"x = = 1\"]:1: unexpected symbol near '='", 1},
        {"<%\nprint(1)\nlocal y = %>", "[string \"...\"]:3: unexpected symbol near <eof>", 3},
        {"a\nb\n<%nprint(1)%>\nc <%\nx = = 1%>", "[string \"...\"]:2: unexpected symbol near '='", 5},
        {"<%error('boom')%>", "[string \"error('boom')\"]:1: boom", 1},
        {"<%error('bare', 0)%>", "bare", 0},
        {"<%error('[string \"x\"]:oops', 0)%>", "[string \"x\"]:oops", 0},
        {"<%error(42)%>", "42", 0},
        {"<%error({})%>", "", 0},  // neither string nor number: empty text
        {"<%tostring = function() return {} end print(1)%>",
         "[string \"tostring = function() return {} end print(1)\"]:1: "
         "'tostring' must return a string to 'print'",
         1},
        {"<%nprint('a')%><%error('second', 0)%><%nprint('c')%>", "second", 0},
    };
    ScriptHost host;
    for (const auto& c : cases) {
        Outcome o = runTemplate(host, c.tmpl);
        EXPECT_EQ(o.status, -1) << c.tmpl;
        EXPECT_EQ(o.text, c.error) << c.tmpl;
        // The line is not part of Outcome, so it is read from the host before the next run. Cases
        // expecting 0 follow cases expecting 1 or more, which shows that an old line is not
        // carried over.
        EXPECT_EQ(host.errorLine(), c.line) << c.tmpl;
    }
}

// A ScriptDialogs that records the request and answers with fixed values.
class RecordingDialogs : public ScriptDialogs {
public:
    bool runDialog(DialogRequest& request) override {
        ++calls;
        // The copy is taken before any answer is written, so seen holds the request as the host
        // built it, defaults included.
        seen = request;
        // Cancel leaves before the loop, so the request goes back unchanged even when answers are
        // set.
        if (!answerOk) return false;
        // Answers go by position among the items received, not by id, and the loop ends at the
        // shorter of the two lists. Items beyond it keep the value they came with.
        for (size_t i = 0; i < request.items.size() && i < answers.size(); ++i) request.items[i].value = answers[i];
        return true;
    }
    int calls = 0;
    bool answerOk = true;
    std::vector<std::string> answers;
    DialogRequest seen;
};

TEST(ScriptHost, DialogHandsTheFieldsOverAndSetsGlobalsOnlyOnOk) {
    // host is set before the call, so OK must overwrite it and Cancel must leave 'old' in place.
    // The other ids have no earlier value and so print nil after Cancel. The numeric id is read
    // back through _G because 7 is not a valid variable name.
    const char* script =
        "<%host = 'old'\n"
        "ok = dialog{title = 'Log in', items = {\n"
        "  {id = 'host', type = 'edit', label = 'Host', default = 'srv', require = true},\n"
        "  {id = 'mode', type = 'droplist', label = 5, options = {'a', 2, {}, 'c'}, default = 'c'},\n"
        "  {id = {}, type = 'edit'},\n"           // bad id: left out
        "  {id = 'x', type = 'button'},\n"        // unknown type: left out
        "  {id = 'y'},\n"                         // no type: left out
        "  {id = 7, type = 'dropdown'},\n"        // number id
        "}}\n"
        "nprint(tostring(ok), ':', host, ':', tostring(mode), ':', tostring(_G['7']))%>";
    ScriptHost host;
    RecordingDialogs dialogs;
    // Six rows are listed but three are dropped, so the third answer belongs to the row with id 7.
    dialogs.answers = {"h1", "c", "typed"};
    EXPECT_EQ(runTemplate(host, script, &dialogs).text, "true:h1:c:typed");
    ASSERT_EQ(dialogs.calls, 1);
    EXPECT_EQ(dialogs.seen.title, "Log in");
    // An ASSERT is needed here, as the lines below index items 0 to 2 and would read past the end
    // of a shorter list.
    ASSERT_EQ(dialogs.seen.items.size(), 3u);
    // This reference and the next point into dialogs.seen, which a further dialog call overwrites,
    // so they must not be used after the second run below.
    const DialogItem& first = dialogs.seen.items[0];
    EXPECT_EQ(first.id, "host");
    EXPECT_EQ(first.label, "Host");
    EXPECT_EQ(first.kind, DialogItem::Edit);
    EXPECT_EQ(first.defaultText, "srv");
    EXPECT_TRUE(first.require);
    const DialogItem& second = dialogs.seen.items[1];
    EXPECT_EQ(second.kind, DialogItem::Droplist);
    EXPECT_EQ(second.label, "5");
    // The number 2 becomes text and the table among the options is skipped, so four entries shrink
    // to three with their order kept.
    EXPECT_EQ(second.options, (std::vector<std::string>{"a", "2", "c"}));
    EXPECT_FALSE(second.require);
    EXPECT_EQ(dialogs.seen.items[2].id, "7");
    EXPECT_EQ(dialogs.seen.items[2].kind, DialogItem::Dropdown);

    // The answers stay filled in, so the expected text depends on the refusal alone.
    dialogs.answerOk = false;
    EXPECT_EQ(runTemplate(host, script, &dialogs).text, "false:old:nil:nil");
    // Without a user interface the call answers like Cancel.
    EXPECT_EQ(runTemplate(host, "<%nprint(dialog{items = {}})%>").text, "false");
}

TEST(ScriptHost, DialogMisuseRaisesLuaErrors) {
    const struct {
        const char* tmpl;
        const char* error;
    } cases[] = {
        {"<%dialog()%>", "dialog function require one table parameter!"},
        {"<%dialog({}, {})%>", "dialog function require one table parameter!"},
        {"<%dialog(3)%>", "bad argument #1 to 'dialog' (table expected, got number)"},
        {"<%dialog{}%>", "attempt to get length of a nil value"},
        {"<%dialog{items = {5}}%>", "attempt to index a number value"},
    };
    ScriptHost host;
    RecordingDialogs dialogs;
    for (const auto& c : cases) {
        Outcome o = runTemplate(host, c.tmpl, &dialogs);
        EXPECT_EQ(o.status, -1) << c.tmpl;
        // A substring is compared because Lua may put the chunk name and line in front of the
        // message.
        EXPECT_NE(o.text.find(c.error), std::string::npos) << c.tmpl << " gave " << o.text;
    }
    // This covers the whole table, including the case whose items list exists but holds a number,
    // so the fields must be checked before the box is opened.
    EXPECT_EQ(dialogs.calls, 0) << "no box opens for a misused call";
}

TEST(ScriptHost, RunawayScriptsAreStoppedWithinTheTimeLimit) {
    ScriptLimits limits;
    // The limit is short to keep the test quick, and its value reappears in the expected message
    // as 300 ms.
    limits.time = 300ms;
    ScriptHost host(limits);
    for (const char* tmpl : {
             "<%while true do end%>",
             "<%while true do pcall(function() while true do end end) end%>",  // cannot swallow the stop
             "<%local co = coroutine.wrap(function() while true do end end) co()%>",
             "<%debug.sethook() while true do end%>",
         }) {
        auto start = std::chrono::steady_clock::now();
        Outcome o = runTemplate(host, tmpl);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(o.status, -1) << tmpl;
        // The bound is a hundred times the limit, so a slow or busy machine does not fail the
        // test.
        EXPECT_LT(took, 30s) << tmpl;  // stopped at all, not run on for good
        // The second message is for the debug.sethook template, which may fail at that call before
        // its loop begins.
        EXPECT_TRUE(o.text.find("ran longer than 300 ms") != std::string::npos ||
                    o.text.find("debug.sethook is not available") != std::string::npos)
            << tmpl << " gave " << o.text;
    }
    // The next run has its full time again.
    EXPECT_EQ(runTemplate(host, "<%nprint('fine')%>").text, "fine");
}

TEST(ScriptHost, DialogTimeIsNotScriptTime) {
    class SlowDialogs : public ScriptDialogs {
        bool runDialog(DialogRequest&) override {
            // The wait of 400 ms is longer than the 300 ms limit set below, so the run succeeds
            // only if the time inside the dialog is left out. The override is private here, which
            // does no harm because access is checked against the type used for the call.
            auto until = std::chrono::steady_clock::now() + 400ms;
            while (std::chrono::steady_clock::now() < until) {
            }
            return false;
        }
    } slow;
    ScriptLimits limits;
    limits.time = 300ms;
    ScriptHost host(limits);
    EXPECT_EQ(runTemplate(host, "<%nprint(dialog{items = {}})%>", &slow).text, "false");
}

TEST(ScriptHost, MemoryAndOutputAreCapped) {
    ScriptLimits limits;
    // This is 4,194,304 bytes, reported as 4 MB, and the output cap below is 65,536 bytes,
    // reported as 64 KB.
    limits.memoryBytes = 4u << 20;
    limits.outputBytes = 64u << 10;
    ScriptHost host(limits);
    // Ten million entries pass 4 MB even at one byte apiece, so the table hits the cap while it
    // grows step by step. The string.rep case below asks for 1 GiB at once instead.
    Outcome big = runTemplate(host, "<%local t = {} for i = 1, 1e7 do t[i] = i end%>");
    EXPECT_EQ(big.status, -1);
    EXPECT_EQ(big.text, "not enough memory (a button script may use at most 4 MB)");
    Outcome rep = runTemplate(host, "<%local s = string.rep('x', 1 << 30)%>");
    EXPECT_EQ(rep.status, -1);
    EXPECT_NE(rep.text.find("not enough memory"), std::string::npos) << rep.text;

    // Each pass adds 1000 bytes: 65 passes make 65,000, which still fits, and the 66th makes
    // 66,000, which does not.
    Outcome loud = runTemplate(host, "<%while true do nprint(string.rep('y', 1000)) end%>");
    EXPECT_EQ(loud.status, -1);
    EXPECT_NE(loud.text.find("script output is larger than 64 KB"), std::string::npos) << loud.text;
    // Right at the limit is fine; the count covers the whole run.
    EXPECT_EQ(runTemplate(host, "<%nprint(string.rep('z', 65536))%>").text.size(), 65536u);
    // Either block alone would fit, but together they print 80,000 bytes, over the cap of 65,536.
    EXPECT_EQ(runTemplate(host, "<%nprint(string.rep('z', 40000))%><%nprint(string.rep('z', 40000))%>").status, -1);
}

TEST(ScriptHost, ScriptsCanNeitherEndTheProgramNorRunProgramsNorLoadNativeCode) {
    const struct {
        const char* tmpl;
        const char* error;
    } cases[] = {
        {"<%os.exit(0)%>", "os.exit is not available to button scripts"},
        {"<%os.exit(true, true)%>", "os.exit is not available to button scripts"},
        {"<%os.execute('touch /tmp/kestrum-script-ran')%>", "os.execute is not available to button scripts"},
        {"<%os.remove('/tmp/x')%>", "os.remove is not available to button scripts"},
        {"<%os.rename('/tmp/x', '/tmp/y')%>", "os.rename is not available to button scripts"},
        {"<%os.tmpname()%>", "os.tmpname is not available to button scripts"},
        {"<%os.getenv('HOME')%>", "os.getenv is not available to button scripts"},
        {"<%package.loadlib('liblua5.3.so', 'luaopen_io')%>", "attempt to call a nil value (field 'loadlib')"},
        {"<%require('io')%>", "module 'io' not found"},
        {"<%require('lfs')%>", "module 'lfs' not found"},
        {"<%debug.debug()%>", "attempt to call a nil value (field 'debug')"},
        // crafted bytecode could corrupt the interpreter: text chunks only,
        // however the chunk comes and whatever mode is asked for
        {"<%assert(load(string.dump(function() end)))%>", "attempt to load a binary chunk (mode is 't')"},
        {"<%assert(load(string.dump(function() end), 'b', 'b'))%>", "attempt to load a binary chunk (mode is 't')"},
        {"<%local s = string.dump(function() end) assert(load(function() local p = s s = nil return p end))%>",
         "attempt to load a binary chunk (mode is 't')"},
        {"<%loadfile()%>", "loadfile needs a file name"},
        {"<%dofile()%>", "loadfile needs a file name"},
    };
    ScriptHost host;
    for (const auto& c : cases) {
        Outcome o = runTemplate(host, c.tmpl);
        EXPECT_EQ(o.status, -1) << c.tmpl;
        EXPECT_NE(o.text.find(c.error), std::string::npos) << c.tmpl << " gave " << o.text;
    }
    // nprint puts nothing between its arguments, so the output is exactly 1 when both paths are
    // empty and a single searcher is left.
    EXPECT_EQ(runTemplate(host, "<%nprint(package.cpath, package.path, #package.searchers)%>").text, "1");
    // No loader hides behind an upvalue for the debug library to hand out.
    EXPECT_EQ(runTemplate(host, "<%nprint(select('#', debug.getupvalue(load, 1)), select('#', debug.getupvalue(dofile, 1)))%>")
                  .text,
              "00");
    // What makes text stays: time, clock, text loads with and without an
    // environment, from a string and from a reader function.
    EXPECT_EQ(runTemplate(host, "<%nprint(os.date('%Y', 0), os.time{year = 2000, month = 1, day = 1} > 0, "
                                "os.clock() >= 0, os.difftime(5, 3))%>")
                  .text,
              "1970truetrue2.0");
    // The two loaded chunks return 2 and 3, printed side by side as 23. The second finds x in the
    // table passed as its environment, not among the globals.
    EXPECT_EQ(runTemplate(host, "<%nprint(load('return 1 + 1')(), load('return x', 'n', 't', {x = 3})())%>").text, "23");
    // The reader hands over 'return ' and then '4'; its third call removes from an empty table and
    // returns nil, which ends the chunk.
    EXPECT_EQ(runTemplate(host, "<%local p = {'return ', '4'} nprint(load(function() return table.remove(p, 1) end)())%>")
                  .text,
              "4");
}

// A precompiled chunk on disk, where require's file searcher or dofile
// would find it, is never loaded.
TEST(ScriptHost, PrecompiledFilesAreNeverLoaded) {
    ScriptHost host;
    Outcome dumped = runTemplate(host, "<%nprint(string.dump(function() return 'ran' end))%>");
    // Without a real dump the later failures would prove nothing, so the test stops here, before
    // the directory is made.
    ASSERT_EQ(dumped.status, 0);
    std::string dir = ::testing::TempDir() + "kestrum-precompiled";
    std::filesystem::create_directories(dir);
    // Binary mode keeps newline bytes in the dump from being translated. The stream is a
    // temporary, so the file is flushed and closed at the end of this statement, before a script
    // tries to open it.
    std::ofstream(dir + "/mod.lua", std::ios::binary) << dumped.text;
    const std::string cases[] = {
        "<%package.path = '" + dir + "/?.lua' nprint(require('mod'))%>",
        "<%nprint(dofile('" + dir + "/mod.lua'))%>",
        "<%nprint(assert(loadfile('" + dir + "/mod.lua', 'b'))())%>",
    };
    for (const std::string& tmpl : cases) {
        Outcome o = runTemplate(host, tmpl);
        EXPECT_EQ(o.status, -1) << tmpl << " gave " << o.text;
        // Either message will do: require may report the module as missing, while dofile and
        // loadfile reach the chunk itself and reject its binary form.
        EXPECT_TRUE(o.text.find("module 'mod' not found") != std::string::npos ||
                    o.text.find("attempt to load a binary chunk") != std::string::npos)
            << o.text;
    }
    // The checks in the loop are EXPECTs, so a failed one still lets the test get here and remove
    // its directory.
    std::filesystem::remove_all(dir);
}

}  // namespace
