// The Lua embedding: state set-up with its limits, print/nprint into the
// host's buffer, the `dialog` function, and the run loop over the template.
//
// Debian's liblua5.3 is C: a Lua error longjmps over every C++ frame between
// the raising call and the protected call. The C functions below therefore
// keep no object with a destructor on their stack while they call anything
// that may raise; what they build lives in the host.
#include "buttons/ScriptHost.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include <lua.hpp>

#include "buttons/TemplateSplitter.h"

namespace {

constexpr int kHookInstructions = 4096;  // clock checks are this far apart

// The Lua source that narrows chunk loading to text: a crafted binary chunk
// can corrupt the interpreter's memory. loadfile and dofile without a name
// would read standard input, which a GUI program never answers.
const char kTextOnlyLoaders[] = R"(
local rawload, rawloadfile, select, type, error = load, loadfile, select, type, error
load = function(chunk, name, mode, ...)
  if select('#', ...) > 0 then return rawload(chunk, name, "t", ...) end
  return rawload(chunk, name, "t")
end
loadfile = function(name, mode, ...)
  if type(name) ~= "string" then error("loadfile needs a file name", 2) end
  if select('#', ...) > 0 then return rawloadfile(name, "t", ...) end
  return rawloadfile(name, "t")
end
dofile = function(name)
  local f, e = loadfile(name)
  if not f then error(e, 2) end
  return f()
end
)";

}  // namespace

// The C functions registered with Lua reach the host's private state here.
struct ScriptHostAccess {
    static ScriptHost* host(lua_State* L) {
        void* ud = nullptr;
        lua_getallocf(L, &ud);
        return static_cast<ScriptHost*>(ud);
    }

    // The allocator: refuses to grow the heap past the limit, which Lua
    // reports as "not enough memory" in the running block.
    static void* allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
        auto* h = static_cast<ScriptHost*>(ud);
        size_t old = ptr ? osize : 0;
        if (nsize == 0) {
            std::free(ptr);
            h->heapUsed -= old;
            return nullptr;
        }
        if (nsize > old && h->heapUsed - old + nsize > h->limit.memoryBytes) {
            h->outOfMemory = true;
            return nullptr;
        }
        void* p = std::realloc(ptr, nsize);
        if (p) h->heapUsed = h->heapUsed - old + nsize;
        return p;
    }

    static int panic(lua_State* L) {
        // Only reached for an error outside a protected call, which the host
        // never makes; ending here beats longjmp into nowhere.
        const char* msg = lua_tostring(L, -1);
        std::fprintf(stderr, "lua panic: %s\n", msg ? msg : "?");
        std::abort();
    }

    // Count hook: past the deadline, every further instruction of this
    // thread raises, so a script cannot swallow the stop with pcall.
    static void stopHook(lua_State* L, lua_Debug*) {
        ScriptHost* h = host(L);
        if (std::chrono::steady_clock::now() < h->deadline) return;
        lua_sethook(L, stopHook, LUA_MASKCOUNT, 1);
        char limitText[48];
        long long ms = h->limit.time.count();
        if (ms % 1000 == 0)
            std::snprintf(limitText, sizeof limitText, "%lld seconds", ms / 1000);
        else
            std::snprintf(limitText, sizeof limitText, "%lld ms", ms);
        luaL_error(L, "script stopped: it ran longer than %s", limitText);
    }

    // Appends to the block's output; false when the run's output limit
    // would be passed (or the buffer cannot grow).
    static bool write(ScriptHost* h, const char* s, size_t n) {
        if (h->printed + n > h->limit.outputBytes) return false;
        try {
            h->output.append(s, n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        h->printed += n;
        return true;
    }

    static int outputFull(lua_State* L) {
        return luaL_error(L, "script output is larger than %d KB", int(host(L)->limit.outputBytes / 1024));
    }

    // print (separated, with a newline) and nprint (back to back, nothing
    // added), each argument through the global tostring as Lua's own print.
    static int printTo(lua_State* L, bool separated) {
        ScriptHost* h = host(L);
        int n = lua_gettop(L);
        lua_getglobal(L, "tostring");
        for (int i = 1; i <= n; ++i) {
            lua_pushvalue(L, -1);
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            size_t len = 0;
            const char* s = lua_tolstring(L, -1, &len);
            if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
            if (separated && i > 1 && !write(h, "\t", 1)) return outputFull(L);
            if (!write(h, s, len)) return outputFull(L);
            lua_pop(L, 1);
        }
        if (separated && !write(h, "\n", 1)) return outputFull(L);
        return 0;
    }
    static int print(lua_State* L) { return printTo(L, true); }
    static int nprint(lua_State* L) { return printTo(L, false); }

    static int exitRefused(lua_State* L) {
        return luaL_error(L, "os.exit is not available to button scripts");
    }
    static int sethookRefused(lua_State* L) {
        return luaL_error(L, "debug.sethook is not available to button scripts");
    }

    // The string or number at idx as text into out; false for other types.
    static bool textAt(lua_State* L, int idx, std::string& out) {
        int t = lua_type(L, idx);
        if (t != LUA_TSTRING && t != LUA_TNUMBER) return false;
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        out.assign(s, len);
        return true;
    }

    static int kindOf(const std::string& word) {
        if (word == "edit") return DialogItem::Edit;
        if (word == "dropdown") return DialogItem::Dropdown;
        if (word == "droplist") return DialogItem::Droplist;
        return -1;
    }

    // Reads items[i] (on top of the stack) into the pending request, or
    // leaves it out when its id or type is unusable.
    static void readItem(lua_State* L, ScriptHost* h) {
        DialogRequest& req = h->pending;
        req.items.emplace_back();
        DialogItem& item = req.items.back();
        lua_getfield(L, -1, "id");
        bool valid = textAt(L, -1, item.id);
        lua_getfield(L, -2, "type");
        valid = valid && textAt(L, -1, item.value) && (item.kind = kindOf(item.value)) >= 0;
        item.value.clear();
        lua_pop(L, 2);
        if (!valid) {
            req.items.pop_back();
            return;
        }
        lua_getfield(L, -1, "label");
        textAt(L, -1, item.label);
        lua_getfield(L, -2, "default");
        textAt(L, -1, item.defaultText);
        lua_getfield(L, -3, "require");
        item.require = lua_toboolean(L, -1) != 0;
        lua_pop(L, 3);
        lua_getfield(L, -1, "options");
        if (lua_type(L, -1) == LUA_TTABLE) {
            lua_Integer n = luaL_len(L, -1);
            for (lua_Integer j = 1; j <= n; ++j) {
                lua_geti(L, -1, j);
                req.items.back().options.emplace_back();
                if (!textAt(L, -1, req.items.back().options.back())) req.items.back().options.pop_back();
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }

    // Reads the description table at index 1 into the pending request.
    static void readDescription(lua_State* L, ScriptHost* h) {
        h->pending.title.clear();
        h->pending.items.clear();
        lua_getfield(L, 1, "title");
        textAt(L, -1, h->pending.title);
        lua_pop(L, 1);
        lua_getfield(L, 1, "items");
        lua_Integer n = luaL_len(L, -1);
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_geti(L, -1, i);
            readItem(L, h);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }

    static bool askUser(ScriptHost* h) {
        if (!h->dialogs) return false;
        auto start = std::chrono::steady_clock::now();
        bool ok = false;
        try {
            ok = h->dialogs->runDialog(h->pending);
        } catch (...) {
            ok = false;
        }
        // Time the user spends answering is not script time.
        h->deadline += std::chrono::steady_clock::now() - start;
        return ok;
    }

    // dialog{title = ..., items = {...}}: true on OK (the globals named by
    // the items' ids then hold the entered texts), false on Cancel. All Lua
    // errors are raised before the box opens or after it has closed.
    static int dialog(lua_State* L) {
        ScriptHost* h = host(L);
        if (lua_gettop(L) != 1) return luaL_error(L, "dialog function require one table parameter!");
        luaL_checktype(L, 1, LUA_TTABLE);
        bool memoryFailed = false;
        try {
            readDescription(L, h);
        } catch (const std::bad_alloc&) {
            memoryFailed = true;
        }
        if (memoryFailed) return luaL_error(L, "not enough memory");
        bool ok = askUser(h);
        if (ok) {
            for (const DialogItem& item : h->pending.items) {
                lua_pushlstring(L, item.value.data(), item.value.size());
                lua_setglobal(L, item.id.c_str());
            }
        }
        lua_pushboolean(L, ok);
        return 1;
    }

    static void setField(lua_State* L, const char* table, const char* name, lua_CFunction fn) {
        lua_getglobal(L, table);
        if (fn)
            lua_pushcfunction(L, fn);
        else
            lua_pushnil(L);
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }

    // The environment of a run, built inside a protected call.
    static int setUp(lua_State* L) {
        const struct {
            const char* name;
            lua_CFunction open;
        } libs[] = {
            {"_G", luaopen_base},     {"package", luaopen_package}, {"coroutine", luaopen_coroutine},
            {"table", luaopen_table}, {"os", luaopen_os},           {"string", luaopen_string},
            {"math", luaopen_math},   {"utf8", luaopen_utf8},       {"debug", luaopen_debug},
        };
        for (const auto& lib : libs) {
            luaL_requiref(L, lib.name, lib.open, 1);
            lua_pop(L, 1);
        }
        lua_register(L, "print", print);
        lua_register(L, "nprint", nprint);
        lua_register(L, "dialog", dialog);
        setField(L, "os", "exit", exitRefused);
        setField(L, "debug", "debug", nullptr);      // reads standard input
        setField(L, "debug", "sethook", sethookRefused);  // would lift the time limit
        // No native code: no loadlib, no C searchers, no C path.
        setField(L, "package", "loadlib", nullptr);
        lua_getglobal(L, "package");
        lua_pushliteral(L, "");
        lua_setfield(L, -2, "cpath");
        lua_getfield(L, -1, "searchers");
        for (int i = int(luaL_len(L, -1)); i >= 3; --i) {
            lua_pushnil(L);
            lua_seti(L, -2, i);
        }
        lua_pop(L, 2);
        if (luaL_loadbufferx(L, kTextOnlyLoaders, sizeof kTextOnlyLoaders - 1, "=host", "t") != LUA_OK)
            return lua_error(L);
        lua_call(L, 0, 0);
        return 0;
    }
};

ScriptHost::ScriptHost(ScriptLimits limits) : limit(limits) {}
ScriptHost::~ScriptHost() = default;

ScriptHost& ScriptHost::instance() {
    static ScriptHost* host = new ScriptHost;
    return *host;
}

lua_State* ScriptHost::openState() {
    heapUsed = 0;
    outOfMemory = false;
    lua_State* L = lua_newstate(ScriptHostAccess::allocate, this);
    if (!L) {
        error = "cannot create the Lua state";
        return nullptr;
    }
    lua_atpanic(L, ScriptHostAccess::panic);
    lua_pushcfunction(L, ScriptHostAccess::setUp);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        const char* msg = lua_tostring(L, -1);
        error = msg ? msg : "cannot set up the Lua state";
        lua_close(L);
        return nullptr;
    }
    lua_sethook(L, ScriptHostAccess::stopHook, LUA_MASKCOUNT, kHookInstructions);
    return L;
}

bool ScriptHost::runBlock(lua_State* L, const std::string& code) {
    output.clear();
    // The chunk is named by its own text, so messages show its first line.
    int status = luaL_loadbufferx(L, code.data(), code.size(), code.c_str(), nullptr);
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
    if (status == LUA_OK) return true;
    int t = lua_type(L, -1);
    if (t == LUA_TSTRING || t == LUA_TNUMBER)
        error = lua_tostring(L, -1);
    else
        error.clear();
    if (status == LUA_ERRMEM && outOfMemory)
        error += " (a button script may use at most " + std::to_string(limit.memoryBytes >> 20) + " MB)";
    lua_pop(L, 1);
    return false;
}

int ScriptHost::run(ScriptDialogs* dialogsIn, const std::string& tmpl, std::string& result) {
    if (running) {
        error = "a button script is already running";
        return -1;
    }
    struct RunningFlag {
        bool& flag;
        explicit RunningFlag(bool& f) : flag(f) { flag = true; }
        ~RunningFlag() { flag = false; }
    } guard(running);
    dialogs = dialogsIn;
    printed = 0;
    deadline = std::chrono::steady_clock::now() + limit.time;
    std::string out;
    lua_State* L = nullptr;
    bool ok = true;
    for (const TemplatePiece& piece : splitTemplate(tmpl)) {
        if (piece.kind == TemplatePiece::Text) {
            out.append(piece.text);
            continue;
        }
        if (!L && !(L = openState())) {
            ok = false;
            break;
        }
        if (!runBlock(L, std::string(piece.text))) {
            ok = false;
            break;
        }
        out += output;
    }
    if (L) lua_close(L);
    pending = DialogRequest();
    output.clear();
    output.shrink_to_fit();
    dialogs = nullptr;
    if (!ok) return -1;
    result = std::move(out);
    return 0;
}
