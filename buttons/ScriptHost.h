// ScriptHost: runs a button template. Plain text is copied to the result;
// every "<%" ... "%>" block is Lua 5.3 code replaced by what it prints. One
// Lua state per run, shared by the run's blocks. The host keeps scripts from
// freezing or ending the program (time, memory and output limits, no
// os.exit, no stdin readers), from running programs, changing files or
// reading the environment (no os.execute, remove, rename, tmpname, getenv),
// and from loading native code or binary chunks (require searches only
// package.preload; load, loadfile and dofile take text). The `dialog`
// function reaches the user interface only through ScriptDialogs.
// Plain C++ (no windows.h); runs on the GUI thread.
#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

// One field of a `dialog` call.
struct DialogItem {
    enum Kind { Edit = 0, Dropdown = 1, Droplist = 2 };
    std::string id;      // name of the global that receives the value
    std::string label;
    int kind = Edit;
    std::vector<std::string> options;
    std::string defaultText;
    bool require = false;  // OK stays disabled while this field is empty
    std::string value;     // the entered text, trimmed, as UTF-8
};

struct DialogRequest {
    std::string title;
    std::vector<DialogItem> items;
};

// What the `dialog` function needs from the user interface.
class ScriptDialogs {
public:
    // Called on the GUI thread from inside ScriptHost::run: shows the box
    // modally. True when the user pressed OK, with every item's value filled
    // in; false on Cancel or when no box could be shown. Must not throw and
    // must not run another script.
    virtual bool runDialog(DialogRequest& request) = 0;

protected:
    ~ScriptDialogs() = default;
};

struct ScriptLimits {
    std::chrono::milliseconds time{5000};  // run time, not counting time spent in dialogs
    size_t memoryBytes = 64u << 20;         // Lua heap of one run
    size_t outputBytes = 1u << 20;          // everything one run prints
};

class ScriptHost {
public:
    explicit ScriptHost(ScriptLimits limits = {});
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // The process's host: created on first use, never destroyed.
    static ScriptHost& instance();

    // Runs tmpl (8-bit text, lines ending in "\n"). 0 on success with the
    // produced text in result; -1 on failure with result untouched and the
    // message in errorText(). dialogs may be null: `dialog` then answers
    // as if cancelled.
    [[nodiscard]] int run(ScriptDialogs* dialogs, const std::string& tmpl, std::string& result);
    const std::string& errorText() const { return error; }
    // The template's line (from 1) that the last failure's message names
    // (its block's line counted from the template's start), or 0 when the
    // message names no line.
    int errorLine() const { return errLine; }
    const ScriptLimits& limits() const { return limit; }

private:
    friend struct ScriptHostAccess;  // the C functions registered with Lua

    lua_State* openState();
    bool runBlock(lua_State* L, const std::string& code);
    static int templateLine(const std::string& tmpl, std::string_view block, const std::string& message);

    ScriptLimits limit;
    std::string output;  // printed by the current block
    std::string error;   // message of the last failed run
    int errLine = 0;     // its template line, or 0
    ScriptDialogs* dialogs = nullptr;
    bool running = false;
    // Run state touched by the Lua callbacks. Everything that the `dialog`
    // function builds lives here, not on the C stack: a Lua error unwinds
    // with longjmp and would skip destructors there.
    size_t heapUsed = 0;
    size_t printed = 0;
    bool outOfMemory = false;
    std::chrono::steady_clock::time_point deadline;
    DialogRequest pending;
};
