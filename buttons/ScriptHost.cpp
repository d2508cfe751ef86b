// The Lua embedding: state set-up with its limits, print/nprint into the
// host's buffer, the `dialog` function, and the run loop over the template.
//
// Debian's liblua5.3 is C: a Lua error longjmps over every C++ frame between
// the raising call and the protected call. The C functions below therefore
// keep no object with a destructor on their stack while they call anything
// that may raise; what they build lives in the host.
#include "buttons/ScriptHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <lua.hpp>

#include "buttons/TemplateSplitter.h"

namespace {

constexpr int kHookInstructions = 4096;  // clock checks are this far apart

// Functions of the standard library that reach past making text: they run
// programs, change files or read the environment. A configuration file may
// be shared or copied from elsewhere, and one click runs its script.
const char* const kRefusedFunctions[] = {
    "os.exit", "os.execute", "os.remove", "os.rename", "os.tmpname", "os.getenv",
};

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

    // Stands in for a removed library function; its upvalue is the name.
    static int refused(lua_State* L) {
        return luaL_error(L, "%s is not available to button scripts", lua_tostring(L, lua_upvalueindex(1)));
    }
    static int sethookRefused(lua_State* L) {
        return luaL_error(L, "debug.sethook is not available to button scripts");
    }

    // Chunk loading is narrowed to text: a crafted binary chunk can corrupt
    // the interpreter's memory. These replace load, loadfile and dofile in
    // C, so no upvalue (which debug.getupvalue would hand out) holds a
    // loader that takes binary chunks. The mode argument is ignored.
    static constexpr int kReaderSlot = 5;  // where the reader keeps the piece being loaded

    // lua_load's reader for a function chunk: calls it for the next piece.
    static const char* readPiece(lua_State* L, void*, size_t* size) {
        luaL_checkstack(L, 2, "too many nested functions");
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            *size = 0;
            return nullptr;
        }
        if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
        lua_replace(L, kReaderSlot);
        return lua_tolstring(L, kReaderSlot, size);
    }

    // The loaded chunk (or nil and the message) as load's results; the
    // value at envIndex, when given, becomes the chunk's _ENV.
    static int loaded(lua_State* L, int status, int envIndex) {
        if (status != LUA_OK) {
            lua_pushnil(L);
            lua_insert(L, -2);
            return 2;
        }
        if (!lua_isnone(L, envIndex)) {
            lua_pushvalue(L, envIndex);
            if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
        }
        return 1;
    }

    static int loadText(lua_State* L) {
        size_t len = 0;
        const char* s = lua_tolstring(L, 1, &len);
        const char* name = luaL_optstring(L, 2, s ? s : "=(load)");
        if (s) return loaded(L, luaL_loadbufferx(L, s, len, name, "t"), 4);
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, kReaderSlot);
        return loaded(L, lua_load(L, readPiece, nullptr, name, "t"), 4);
    }

    // Without a name loadfile and dofile would read standard input, which a
    // GUI program never answers.
    static const char* fileName(lua_State* L) {
        if (lua_type(L, 1) != LUA_TSTRING) luaL_error(L, "loadfile needs a file name");
        return lua_tostring(L, 1);
    }
    static int loadTextFile(lua_State* L) { return loaded(L, luaL_loadfilex(L, fileName(L), "t"), 3); }
    static int doTextFile(lua_State* L) {
        if (luaL_loadfilex(L, fileName(L), "t") != LUA_OK) return lua_error(L);
        lua_call(L, 0, LUA_MULTRET);
        return lua_gettop(L) - 1;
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

    // "lib.name" replaced by a function that raises.
    static void refuse(lua_State* L, const char* qualified) {
        const char* dot = std::strchr(qualified, '.');
        lua_pushglobaltable(L);
        lua_pushlstring(L, qualified, size_t(dot - qualified));
        lua_gettable(L, -2);
        lua_pushstring(L, qualified);
        lua_pushcclosure(L, refused, 1);
        lua_setfield(L, -2, dot + 1);
        lua_pop(L, 2);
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
        lua_register(L, "load", loadText);
        lua_register(L, "loadfile", loadTextFile);
        lua_register(L, "dofile", doTextFile);
        for (const char* name : kRefusedFunctions) refuse(L, name);
        setField(L, "debug", "debug", nullptr);           // reads standard input
        setField(L, "debug", "sethook", sethookRefused);  // would lift the time limit
        // No native code and no file behind require: only package.preload
        // is searched (the Lua searcher would load a precompiled file).
        setField(L, "package", "loadlib", nullptr);
        lua_getglobal(L, "package");
        lua_pushliteral(L, "");
        lua_setfield(L, -2, "cpath");
        lua_pushliteral(L, "");
        lua_setfield(L, -2, "path");
        lua_getfield(L, -1, "searchers");
        for (int i = int(luaL_len(L, -1)); i >= 2; --i) {
            lua_pushnil(L);
            lua_seti(L, -2, i);
        }
        lua_pop(L, 2);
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

// Lua names a line of a block as `[string "first line"]:N:` (the chunk is
// named by its text); the block starts on the template line before it.
int ScriptHost::templateLine(const std::string& tmpl, std::string_view block, const std::string& message) {
    const char prefix[] = "[string \"";
    if (message.compare(0, sizeof prefix - 1, prefix) != 0) return 0;
    size_t at = message.find("\"]:");
    if (at == std::string::npos) return 0;
    const char* digits = message.c_str() + at + 3;
    char* end = nullptr;
    long n = std::strtol(digits, &end, 10);
    if (end == digits || *end != ':' || n < 1 || n > 1000000000) return 0;
    size_t offset = size_t(block.data() - tmpl.data());
    long before = long(std::count(tmpl.begin(), tmpl.begin() + long(offset), '\n'));
    return int(before + n);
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
    errLine = 0;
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
            errLine = templateLine(tmpl, piece.text, error);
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
