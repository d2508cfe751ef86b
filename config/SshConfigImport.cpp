/*
 * Turns an OpenSSH client configuration into sessions, plus a list of messages about what was
 * skipped. Reading comes first: lines are split into words and collected into blocks in file
 * order, with included files read in place. Only then is each concrete Host alias resolved, by
 * merging the blocks that match it. That order matters, because a later block can still add values
 * to an earlier alias and a jump host may be defined further down. Parts that cannot be taken over
 * are mostly reported with path and line while the rest of the import goes on.
 */
#include "config/SshConfigImport.h"

#include <fnmatch.h>
#include <glob.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "config/FileStore.h"
#include "config/TextConvert.h"

namespace {
// An Include that includes itself must end somewhere; OpenSSH stops at 16.
constexpr int kMaxIncludeDepth = 16;

// One Host or Match section, or the lines before the first of them. Reader::read fills it by
// position in braces, so the order of the fields must agree with the push_back calls there.
struct Block {
    std::vector<std::string> patterns;  // empty: before any Host (applies to all)
    bool match = false;                 // a Match block: never applied
    std::map<std::string, std::string> values;  // lower-case keyword -> first value
    // LocalForward, RemoteForward and DynamicForward lines: every one
    // counts, in file order (OpenSSH adds them up).
    struct ForwardLine {
        ForwardKind kind;
        std::vector<std::string> words;
        std::string where;
    };
    // "path:line" of the Host or Match line, for messages; empty for the block made for lines
    // before any Host.
    std::string where;
    std::vector<ForwardLine> forwards;
};

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 0x7F can have.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Words of a line: blanks separate them, double quotes group them, an
// '=' may stand between keyword and value.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    // `any` says that a word has begun, even one without characters, so that "" in quotes gives an
    // empty word while a run of blanks gives none.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || (c == '=' && out.empty()))) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // The end of the line also ends a quoted word whose closing quote is absent.
    if (any) out.push_back(word);
    return out;
}

// Also true for a negated pattern such as "!db": it excludes a host and so cannot name a session.
// For an empty string p[0] is the terminator, which is well defined.
bool hasWildcard(const std::string& p) { return p.find_first_of("*?") != std::string::npos || p[0] == '!'; }

// A negated pattern that fits rules the block out wherever it stands in the list, so the loop
// cannot stop at the first hit. With "*.lan !db.lan", "web.lan" matches and "db.lan" does not.
// Negated patterns alone never make a match.
bool matches(const Block& b, const std::string& name) {
    if (b.match) return false;
    if (b.patterns.empty()) return true;
    bool any = false;
    for (const std::string& p : b.patterns) {
        const bool negated = !p.empty() && p[0] == '!';
        const std::string pattern = negated ? p.substr(1) : p;
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
            if (negated) return false;
            any = true;
        }
    }
    return any;
}

// Gives 0 for anything unusable, which callers test for as failure: "8080" gives 8080, while
// "80x", "70000" and an empty text give 0. A number too big for long is clamped by strtol and
// fails the range test.
uint16_t portOf(const std::string& text) {
    char* end = nullptr;
    const long port = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && port > 0 && port <= 65535 ? uint16_t(port) : 0;
}

// "[address]:port", "address:port" or, with allowBare, "port" alone; an
// IPv6 address only in brackets.
bool splitHostPort(const std::string& text, bool allowBare, std::string& host, uint16_t& port) {
    size_t colon;
    // For "[::1]:8080" the bracket closes at 4, the host is the 3 characters from 1, "::1", and
    // the colon is at 5. The colons inside the brackets are never taken for the separator.
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string::npos) {
            if (!allowBare) return false;
            // A bare port leaves `host` untouched, so the caller must pass it in empty to see that
            // no address was given.
            port = portOf(text);
            return port != 0;
        }
        host = text.substr(0, colon);
    }
    port = portOf(text.substr(colon + 1));
    return port != 0 && !host.empty();
}

// OpenSSH's forms: "[bind:]port host:hostport" (Local, Remote) and
// "[bind:]port" (Dynamic). No bind address is loopback, as OpenSSH binds
// with GatewayPorts off; "*" is every address. A remote forward without
// a destination (OpenSSH's remote SOCKS) is not a forward here.
bool forwardOf(const Block::ForwardLine& line, PortForward& forward) {
    forward = PortForward();
    forward.kind = line.kind;
    // The word count settles the form before anything is parsed. "8080 web:80" has the two words a
    // local forward needs and gives listen port 8080, host "web" and port 80.
    const size_t expected = line.kind == ForwardKind::Dynamic ? 1 : 2;
    if (line.words.size() != expected) return false;
    std::string bind;
    if (!splitHostPort(line.words[0], true, bind, forward.listenPort)) return false;
    if (!bind.empty()) forward.listenHost = bind == "*" ? "0.0.0.0" : bind == "localhost" ? "127.0.0.1" : bind;
    if (line.kind != ForwardKind::Dynamic &&
        !splitHostPort(line.words[1], false, forward.destHost, forward.destPort))
        return false;
    return forwardIsComplete(forward);
}

// Holds the state of one import: read() appends to `blocks`, resolve() turns them into `result`.
// Nothing is reset in between, so an instance serves one import.
class Reader {
public:
    Reader(std::string sshFolder, std::string home, std::string localUser)
        : folder(std::move(sshFolder)), home(std::move(home)), localUser(std::move(localUser)) {}

    // Calls itself through include(), with `depth` counting the files above this one. A file that
    // cannot be read is reported and the import goes on.
    void read(const std::string& path, int depth) {
        std::string text;
        if (!readWholeFile(path, text)) {
            result.skipped.push_back(path + ": cannot be read");
            return;
        }
        size_t lineNo = 0;
        // With `<=` a last line without a newline is still handled; after a final newline it gives
        // one more empty line, which is passed over below.
        for (size_t pos = 0; pos <= text.size();) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::vector<std::string> w = words(line);
            if (w.empty() || w[0][0] == '#') continue;
            const std::string key = lower(w[0]);
            const std::string where = path + ":" + std::to_string(lineNo);
            if (key == "host") {
                blocks.push_back({{w.begin() + 1, w.end()}, false, {}, where, {}});
            } else if (key == "match") {
                // The skipped Match still gets a block, so that the lines under it collect there
                // and do not slip into the Host before it.
                blocks.push_back({{}, true, {}, where, {}});
                result.skipped.push_back(where + ": Match block skipped");
            } else if (key == "include") {
                for (size_t i = 1; i < w.size(); ++i) include(w[i], depth, where);
            } else if (key == "localforward" || key == "remoteforward" || key == "dynamicforward") {
                // Lines before any Host need a block to go to. Its empty pattern list makes it
                // match every alias.
                if (blocks.empty()) blocks.push_back({});
                const ForwardKind kind = key[0] == 'l'   ? ForwardKind::Local
                                         : key[0] == 'r' ? ForwardKind::Remote
                                                         : ForwardKind::Dynamic;
                blocks.back().forwards.push_back({kind, {w.begin() + 1, w.end()}, where});
            } else if (w.size() >= 2 && !w[1].empty()) {  // an empty quoted word is no value
                if (blocks.empty()) blocks.push_back({});
                blocks.back().values.emplace(key, w[1]);  // the first value stays
            }
        }
    }

    void include(const std::string& spec, int depth, const std::string& where) {
        // The first file is at depth 0 and the deepest one read is at 15, so a file that includes
        // itself is read 16 times before this reports and stops.
        if (depth + 1 >= kMaxIncludeDepth) {
            result.skipped.push_back(where + ": Include nested too deep: " + spec);
            return;
        }
        std::string pattern = spec;
        if (pattern.rfind("~/", 0) == 0)
            pattern = home + pattern.substr(1);
        else if (pattern.empty() || pattern[0] != '/')
            pattern = folder + "/" + pattern;
        glob_t found{};
        // glob expands the pattern and returns the paths sorted, so several files are read in a
        // fixed order. That order counts, as earlier blocks win.
        if (::glob(pattern.c_str(), 0, nullptr, &found) == 0) {
            for (size_t i = 0; i < found.gl_pathc; ++i) read(found.gl_pathv[i], depth + 1);
        } else if (!hasWildcard(spec)) {
            result.skipped.push_back(where + ": Include " + spec + " not found");
        }
        ::globfree(&found);
    }

    // Gathers every alias before building any session, since jumpHostOf looks names up in
    // `aliases` and a ProxyJump may name a host further down.
    void resolve() {
        std::vector<std::pair<std::string, std::string>> found;  // alias, where
        for (const Block& b : blocks) {
            for (const std::string& alias : b.patterns) {
                if (hasWildcard(alias)) continue;
                // An alias on several Host lines gives one session, placed and reported at its
                // first line; the later blocks still add their values through matches().
                if (std::find(aliases.begin(), aliases.end(), alias) != aliases.end()) continue;
                aliases.push_back(alias);
                found.emplace_back(alias, b.where);
            }
        }
        for (const auto& [alias, where] : found) addSession(alias, where);
        for (const Block& b : blocks) {
            const bool concrete = std::any_of(b.patterns.begin(), b.patterns.end(),
                                              [](const std::string& p) { return !hasWildcard(p); });
            // Blocks with only wildcard or negated patterns give no session of their own, so the
            // message says what became of them.
            if (!b.match && !b.patterns.empty() && !concrete)
                result.skipped.push_back(b.where + ": Host entry of patterns only, used as defaults");
        }
    }

    SshConfigImport result;

private:
    std::vector<std::string> aliases;  // every concrete Host alias, in file order

    // Builds one session in a fixed order: host, port and user are set before keyFileOf runs,
    // because its tokens are replaced by them.
    void addSession(const std::string& alias, const std::string& where) {
        // emplace keeps a key already there, so the earliest matching block wins: Port 2222 under
        // "Host web" stays when a later "Host *" says 22. Specific entries therefore belong above
        // general ones.
        std::map<std::string, std::string> values;
        for (const Block& b : blocks)
            if (matches(b, alias))
                for (const auto& [k, v] : b.values) values.emplace(k, v);
        ImportedSession s;
        s.name = alias;
        s.session.protocol = ProtocolKind::SSH2;
        s.session.sshHost = values.count("hostname") ? values["hostname"] : alias;
        if (s.session.sshHost.find("%h") != std::string::npos) {
            std::string h = s.session.sshHost;
            for (size_t at; (at = h.find("%h")) != std::string::npos;) h.replace(at, 2, alias);
            s.session.sshHost = h;
        }
        if (values.count("port")) {
            const std::string& p = values["port"];
            char* end = nullptr;
            const long port = std::strtol(p.c_str(), &end, 10);
            // A bad port does not drop the session: sshPort keeps its default of 22 and the
            // message says so.
            if (!p.empty() && *end == '\0' && port > 0 && port <= 65535)
                s.session.sshPort = uint16_t(port);
            else
                result.skipped.push_back(where + ": Port \"" + p + "\" of " + alias + " unusable, 22 kept");
        }
        if (values.count("user")) s.session.user = values["user"];
        if (values.count("identityfile")) s.session.keyFile = keyFileOf(values["identityfile"], alias, s.session, where);
        if (values.count("proxyjump")) jumpHostOf(values["proxyjump"], alias, s.session, where);
        // Unlike the values above, forwards add up over all the matching blocks. One under "Host
        // *" is handled for each alias it fits, so an unreadable one is reported once per alias.
        for (const Block& b : blocks) {
            if (!matches(b, alias)) continue;
            for (const Block::ForwardLine& line : b.forwards) {
                PortForward forward;
                if (!forwardOf(line, forward)) {
                    // Only a forward that cannot be parsed is reported. A repeated one, or one
                    // beyond kMaxForwards, is passed over without a message.
                    result.skipped.push_back(line.where + ": forward of " + alias + " not understood");
                } else if (s.session.forwards.size() < kMaxForwards &&
                           std::find(s.session.forwards.begin(), s.session.forwards.end(), forward) ==
                               s.session.forwards.end()) {
                    s.session.forwards.push_back(forward);
                }
            }
        }
        result.sessions.push_back(std::move(s));
    }

    // A ProxyJump that names one host imported too becomes the session's
    // jump host (a name within the import's group, which the caller puts
    // in front); anything else is said to be left out.
    void jumpHostOf(const std::string& value, const std::string& alias, SessionInfo& s, const std::string& where) {
        if (lower(value) == "none") return;
        const auto leftOut = [&](const std::string& why) {
            result.skipped.push_back(where + ": ProxyJump \"" + value + "\" of " + alias + " left out: " + why);
        };
        // The tests run from the most specific reason to the most general. The last compares the
        // whole text with the aliases, so a value like "me@gate" is left out even when "gate" is
        // imported.
        if (value.find(',') != std::string::npos)
            leftOut("a list of jump hosts is not taken over");
        else if (value == alias)
            leftOut("it names the host itself");
        else if (std::find(aliases.begin(), aliases.end(), value) == aliases.end())
            leftOut("it names no host imported here");
        else
            s.jumpHost = utf8ToUtf16(value);
    }

    // The IdentityFile value as ssh opens it: "~" first, then the tokens;
    // empty, with the reason said, when it names something only ssh
    // itself could resolve.
    std::string keyFileOf(const std::string& value, const std::string& alias, const SessionInfo& s,
                          const std::string& where) {
        // "none" in any case means no key file and is no cause for a message, unlike the refusals
        // below.
        if (value.empty() || lower(value) == "none") return {};
        // Records the reason and returns the empty string, so a caller can refuse in a single
        // return statement.
        const auto refuse = [&](const std::string& why) {
            result.skipped.push_back(where + ": IdentityFile \"" + value + "\" of " + alias + " " + why);
            return std::string();
        };
        std::string path = value;
        if (path == "~" || path.rfind("~/", 0) == 0)
            path = home + path.substr(1);
        else if (path[0] == '~')
            return refuse("names another user's home folder, no key file taken");
        if (path.find("${") != std::string::npos) return refuse("uses an environment variable, no key file taken");
        std::string out;
        // One pass over the path, so text put in for a token is not searched for tokens again:
        // "%%h" gives "%h", not the host name.
        for (size_t i = 0; i < path.size(); ++i) {
            if (path[i] != '%') {
                out += path[i];
                continue;
            }
            // The '\0' stands for a '%' at the very end and is refused below; otherwise ++i also
            // steps over the token's letter.
            const char token = i + 1 < path.size() ? path[++i] : '\0';
            switch (token) {
            case '%': out += '%'; break;
            case 'd': out += home; break;
            case 'h': out += s.sshHost; break;
            case 'n': out += alias; break;
            case 'p': out += std::to_string(s.sshPort); break;
            case 'u':
            case 'r': {
                // %r is the remote user and falls back to the local name when the session sets
                // none, while %u is the local name in either case.
                const std::string& user = token == 'r' && !s.user.empty() ? s.user : localUser;
                if (user.empty()) return refuse("needs the local user name, no key file taken");
                out += user;
                break;
            }
            case '\0': return refuse("ends in a lone %, no key file taken");
            default: return refuse(std::string("uses the token %") + token + ", no key file taken");
            }
        }
        // ssh opens a relative name from where it was started, which for
        // the user's own config is normally the home folder.
        if (!out.empty() && out[0] != '/') out = home + "/" + out;
        return out;
    }

    // `folder` is the base of relative Include patterns; `home` replaces "~" and is the base of
    // relative key files.
    std::string folder, home, localUser;
    // In file order, with the blocks of an included file where its Include stands; the merge in
    // addSession depends on this order.
    std::vector<Block> blocks;
};
}  // namespace

// The result is moved out explicitly, because returning a member of a local object would copy it.
SshConfigImport importSshConfig(const std::string& path, const std::string& sshFolder, const std::string& home,
                                const std::string& localUser) {
    Reader reader(sshFolder, home, localUser);
    reader.read(path, 0);
    reader.resolve();
    return std::move(reader.result);
}
