#include "config/ConfigFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "config/AnsiCodec.h"
#include "config/FileStore.h"
#include "config/PasswordCrypt.h"
#include "config/TextConvert.h"

const char* const kConfigFileName = "kestrum.conf";
const char* const kConfigCompanionName = "kestrum.conf.tmp";

// ---- value forms ----------------------------------------------------------
//
// Number parsing is written out rather than taken from strtol: besides the
// saturation rules below, this library is linked into the Winelib program,
// where ntdll exports C-runtime names such as strtol and sprintf.

namespace {
constexpr uint64_t kMagnitudeCap = uint64_t(1) << 33;  // beyond every 32-bit value

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int digitValue(char c, int base) {
    int v = 36;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
    return v < base ? v : -1;
}

// Blanks, one sign, digits up to the first other character. The magnitude
// stops growing past 2^33, so any run of digits is safe and still lands
// outside the 32-bit range for the callers to clamp.
int64_t parseNumber(const char* s, int base) {
    if (!s) return 0;
    while (isBlank(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = (*s++ == '-');
    uint64_t magnitude = 0;
    for (int d; (d = digitValue(*s, base)) >= 0; ++s)
        if (magnitude < kMagnitudeCap) magnitude = magnitude * uint64_t(base) + uint64_t(d);
    const auto value = int64_t(magnitude);
    return negative ? -value : value;
}

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// "%u" of a 32-bit field reads back exactly; "-1" gives all ones, as the
// signed read followed by a narrowing store would.
uint32_t toUnsigned32(int64_t v) {
    v = clamp64(v, INT32_MIN, UINT32_MAX);
    return v < 0 ? uint32_t(int32_t(v)) : uint32_t(v);
}

template <typename T>
std::string decimal(T value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string colorText(ColorRef c) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, c, 16);
    std::string hex(buf, r.ptr);
    if (hex.size() < 6) hex.insert(0, 6 - hex.size(), '0');
    return "#" + hex;
}

const char* flagText(bool b) { return b ? "true" : "false"; }
}  // namespace

int32_t readInteger(const char* text) {
    return int32_t(clamp64(parseNumber(text, 10), INT32_MIN, INT32_MAX));
}

uint32_t readUnsigned(const char* text) { return toUnsigned32(parseNumber(text, 10)); }

ColorRef readColor(const char* text) {
    if (!text || text[0] != '#') return 0;
    return toUnsigned32(parseNumber(text + 1, 16));
}

bool readFlag(const char* text) { return text && std::strcmp(text, "true") == 0; }

// ---- schema tables ----------------------------------------------------------

namespace {
struct FontIntField {
    const char* name;
    int32_t FontRecord::*member;
};
constexpr FontIntField kFontInts[] = {
    {"Width", &FontRecord::lfWidth},
    {"Escapement", &FontRecord::lfEscapement},
    {"Orientation", &FontRecord::lfOrientation},
    {"Weight", &FontRecord::lfWeight},
};

struct FontByteField {
    const char* name;
    uint8_t FontRecord::*member;
};
constexpr FontByteField kFontBytes[] = {
    {"Italic", &FontRecord::lfItalic},
    {"Underline", &FontRecord::lfUnderline},
    {"StrikeOut", &FontRecord::lfStrikeOut},
    {"Charset", &FontRecord::lfCharSet},
    {"OutPrecision", &FontRecord::lfOutPrecision},
    {"ClipPrecision", &FontRecord::lfClipPrecision},
    {"Quality", &FontRecord::lfQuality},
    {"PitchAndFamily", &FontRecord::lfPitchAndFamily},
};

// LOGFONTW.lfFaceName holds 32 units with the terminator.
constexpr size_t kFaceNameMax = 31;
constexpr uint32_t kMaxKeepAliveSeconds = 86400;  // a day; more is taken as a day

struct IntSetting {
    const char* name;
    int32_t GlobalSettings::*member;
};
constexpr IntSetting kTerminalInts[] = {
    {"LineSpacing", &GlobalSettings::LineSpacing},
    {"ScrollbackSize", &GlobalSettings::ScrollbackSize},
    {"TxBaudrate", &GlobalSettings::TxBaudrate},
    {"PasteLines", &GlobalSettings::PasteLines},
};

struct FlagSetting {
    const char* name;
    bool GlobalSettings::*member;
};
// Written as "1"/"0".
constexpr FlagSetting kTerminalDigitFlags[] = {
    {"CopyOnSelect", &GlobalSettings::CopyOnSelect},
    {"PasteOnRbutton", &GlobalSettings::PasteOnRbutton},
    {"SelectOnDbClick", &GlobalSettings::SelectOnDbClick},
    {"SelectSplitterCustomize", &GlobalSettings::SelectSplitterCustomize},
};
// Written as "1"/"0" only when away from their defaults, after the others:
// a file that never changed them reads and writes as before they existed.
constexpr FlagSetting kTerminalLaterFlags[] = {
    {"ConfirmExit", &GlobalSettings::ConfirmExit},
    {"KeepSessionTitle", &GlobalSettings::KeepSessionTitle},
    {"LogTimeStamp", &GlobalSettings::LogTimeStamp},
    {"LogAppend", &GlobalSettings::LogAppend},
};
// Written as "true"/"false", and read only in this order.
constexpr FlagSetting kViewFlags[] = {
    {"Menu", &GlobalSettings::Menu},
    {"Toolbar", &GlobalSettings::Toolbar},
    {"Statusbar", &GlobalSettings::Statusbar},
    {"SessionManager", &GlobalSettings::SessionManager},
    {"ButtonBar", &GlobalSettings::ButtonBar},
};

// Trees deeper than this are written without indentation: indenting costs
// depth squared bytes, gigabytes for a chain of 100,000 groups.
constexpr size_t kMaxIndentedDepth = 64;

const AnsiCodec& codecOf(const ConfigContext& context) {
    static const Windows1252Codec standIn;
    return context.codec ? *context.codec : standIn;
}

const char* textOf(pugi::xml_node n) { return n.text().get(); }

std::u16string u16Of(const char* utf8) { return utf8ToUtf16(utf8); }

std::string ansiOf(const char* utf8, const ConfigContext& context) {
    return codecOf(context).fromUtf16(utf8ToUtf16(utf8));
}

std::string utf8OfAnsi(const std::string& ansi, const ConfigContext& context) {
    return utf16ToUtf8(codecOf(context).toUtf16(ansi));
}

// ---- parsing --------------------------------------------------------------

bool startsWith(const unsigned char* data, size_t size, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return size >= n && std::memcmp(data, prefix, n) == 0;
}

bool hasByteOrderMark(const unsigned char* d, size_t size) {
    return startsWith(d, size, "\xEF\xBB\xBF") || startsWith(d, size, "\xFF\xFE") ||
           startsWith(d, size, "\xFE\xFF");
}

// The encoding named by an 8-bit XML declaration, lower-cased; empty when
// there is none.
std::string declaredEncoding(const unsigned char* d, size_t size) {
    if (!startsWith(d, size, "<?xml")) return {};
    const std::string head(reinterpret_cast<const char*>(d), std::min<size_t>(size, 256));
    const size_t end = head.find("?>");
    size_t pos = head.find("encoding");
    if (end == std::string::npos || pos == std::string::npos || pos > end) return {};
    pos += 8;
    while (pos < end && isBlank(head[pos])) ++pos;
    if (pos >= end || head[pos] != '=') return {};
    ++pos;
    while (pos < end && isBlank(head[pos])) ++pos;
    if (pos >= end || (head[pos] != '"' && head[pos] != '\'')) return {};
    const size_t close = head.find(head[pos], pos + 1);
    if (close == std::string::npos || close > end) return {};
    std::string name = head.substr(pos + 1, close - pos - 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name;
}

// Byte-order marks (UTF-8, UTF-16 LE/BE) and UTF-16 without a mark are
// recognised by pugixml, which also honours ISO-8859-1 declarations; a
// windows-1252 declaration is decoded here. Anything else is UTF-8.
// Line ends are kept as written (no parse_eol) so that a script's CR LF
// survives; whitespace that is an element's only content is kept too.
bool parseDocument(const void* data, size_t size, pugi::xml_document& doc) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    pugi::xml_encoding encoding = pugi::encoding_auto;
    std::string converted;
    if (!hasByteOrderMark(bytes, size)) {
        const std::string name = declaredEncoding(bytes, size);
        if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252") {
            converted = utf16ToUtf8(Windows1252Codec().toUtf16(
                std::string(reinterpret_cast<const char*>(bytes), size)));
            data = converted.data();
            size = converted.size();
            encoding = pugi::encoding_utf8;
        }
    }
    const unsigned options = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single;
    if (!doc.load_buffer(data, size, options, encoding)) return false;
    int roots = 0;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) ++roots;
    return roots == 1 && std::strcmp(doc.document_element().name(), "Kestrum") == 0;
}

// ---- reading ----------------------------------------------------------------

void readFont(pugi::xml_node font, GlobalSettings& s, const ConfigContext& context) {
    if (auto n = font.child("PointSize")) s.PointSize = readInteger(textOf(n));
    for (const auto& f : kFontInts)
        if (auto n = font.child(f.name)) s.font.*f.member = readInteger(textOf(n));
    for (const auto& f : kFontBytes)
        if (auto n = font.child(f.name)) s.font.*f.member = uint8_t(readInteger(textOf(n)));
    if (auto n = font.child("FaceName")) {
        std::u16string face = u16Of(textOf(n));
        if (face.size() > kFaceNameMax) {
            face.resize(kFaceNameMax);
            if (face.back() >= 0xD800 && face.back() <= 0xDBFF) face.pop_back();  // half a pair
        }
        s.font.lfFaceName = face;
    }
    // "Height" is written for the record but never read: it follows the
    // point size and the screen.
    if (context.dpiY > 0) s.font.lfHeight = fontHeightFor(s.PointSize, context.dpiY);
}

void readTerminal(pugi::xml_node terminal, GlobalSettings& s, const ConfigContext& context) {
    if (auto font = terminal.child("Font")) readFont(font, s, context);
    if (auto color = terminal.child("Color")) {
        for (int i = 0; i < kColorCount; ++i)
            if (auto n = color.child(kColorNames[i])) s.colors[size_t(i % kColorCount)] = readColor(textOf(n));
    }
    for (const auto& f : kTerminalInts)
        if (auto n = terminal.child(f.name)) s.*f.member = readInteger(textOf(n));
    s.TxBaudrate = checkedTxBaudrate(s.TxBaudrate);
    for (const auto& f : kTerminalDigitFlags)
        if (auto n = terminal.child(f.name)) s.*f.member = readInteger(textOf(n)) != 0;
    for (const auto& f : kTerminalLaterFlags)
        if (auto n = terminal.child(f.name)) s.*f.member = readInteger(textOf(n)) != 0;
    if (auto n = terminal.child("SelectSplitterExclude")) s.SelectSplitterExclude = u16Of(textOf(n));
}

// Each search starts after the element the previous successful one found,
// so the five flags are seen only in the order they are written.
void readView(pugi::xml_node view, GlobalSettings& s) {
    pugi::xml_node last;
    for (const auto& f : kViewFlags) {
        pugi::xml_node n = last ? last.next_sibling(f.name) : view.child(f.name);
        if (!n) continue;
        last = n;
        s.*f.member = readFlag(textOf(n));
        if (f.member == &GlobalSettings::SessionManager) {
            const pugi::xml_attribute width = n.attribute("width");
            if (width && *width.value()) s.SessionManagerWidth = readInteger(width.value());
        }
    }
}

const char* const kLineEndsText[] = {"LF", "CR", "CRLF"};

// The protocol-independent sending setting and the serial extras; absent
// elements keep the defaults, values out of range read as the default.
void readSendingFields(pugi::xml_node el, SessionInfo& info) {
    if (auto n = el.child("LineEnds"))
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(textOf(n), kLineEndsText[i]) == 0) info.lineEnds = LineEnds(i);
    if (info.protocol != ProtocolKind::Serial) return;
    if (auto n = el.child("FlowControl")) {
        const uint32_t flow = readUnsigned(textOf(n));
        info.flowControl = flow <= kFlowDsrDtr ? uint16_t(flow) : uint16_t(kFlowNone);
    }
    if (auto n = el.child("LocalEcho")) info.localEcho = readFlag(textOf(n));
    if (auto n = el.child("PasteLineDelay"))
        info.pasteLineDelayMs = std::min(readUnsigned(textOf(n)), kMaxPasteLineDelayMs);
}

// The session's "Backspace sends ^H" choice, for every protocol.
constexpr char kBackspaceElement[] = "BackspaceSendsCtrlH";
constexpr char kTerminalTypeElement[] = "TerminalType";

void readForwards(pugi::xml_node el, SessionInfo& info, const ConfigContext& context);

// A session element's fields, or false when the session must be dropped.
bool readSession(pugi::xml_node el, SessionInfo& info, const ConfigContext& context) {
    const pugi::xml_node protocol = el.child("protocol");
    if (!protocol || !protocolFromText(textOf(protocol), info.protocol) ||
        info.protocol == ProtocolKind::Local)
        return false;
    if (auto n = el.child(kBackspaceElement)) info.backspaceSendsCtrlH = readFlag(textOf(n));
    if (std::string(textOf(el.child(kTerminalTypeElement))) == kTerminalXterm256) info.terminalType = kTerminalXterm256;
    if (info.protocol == ProtocolKind::Serial) {
        const pugi::xml_node com = el.child("com"), baud = el.child("baudrate"),
                             data = el.child("databits"), stop = el.child("stopbits"),
                             parity = el.child("parity");
        if (!com || !baud || !data || !stop || !parity) return false;
        info.com = uint16_t(readUnsigned(textOf(com)));
        info.baudrate = readUnsigned(textOf(baud));
        info.databits = uint16_t(readUnsigned(textOf(data)));
        info.stopbits = uint16_t(readUnsigned(textOf(stop)));
        info.parity = uint16_t(readUnsigned(textOf(parity)));
        readSendingFields(el, info);
        return true;
    }
    const pugi::xml_node host = el.child("host"), port = el.child("port");
    if (!host || !port) return false;
    std::string hostName = ansiOf(textOf(host), context);
    if (hostName.empty()) return false;
    const auto portNumber = uint16_t(readUnsigned(textOf(port)));
    if (info.protocol == ProtocolKind::Telnet) {
        info.telnetHost = std::move(hostName);
        info.telnetPort = portNumber;
        readSendingFields(el, info);
        return true;
    }
    info.sshHost = std::move(hostName);
    info.sshPort = portNumber;
    if (auto n = el.child("user")) info.user = ansiOf(textOf(n), context);
    if (auto n = el.child("password"); n && context.keys) {
        // A text that cannot be turned back leaves the password empty; the
        // session itself is kept.
        if (auto plain = context.keys->decryptPassword(textOf(n)))
            info.password = std::move(*plain);
        else if (context.keys->isLocked())
            info.sealedPassword = textOf(n);
    }
    if (auto n = el.child("explorer")) info.explorer = readFlag(textOf(n));
    readSendingFields(el, info);
    if (auto n = el.child("KeyFile")) info.keyFile = ansiOf(textOf(n), context);
    if (auto n = el.child("AgentForwarding")) info.agentForwarding = readFlag(textOf(n));
    if (auto n = el.child("KeepAlive")) {
        // A negative interval is off, a longer one than a day a day.
        const int32_t seconds = readInteger(textOf(n));
        info.keepAliveSeconds = seconds <= 0 ? 0 : std::min(uint32_t(seconds), kMaxKeepAliveSeconds);
    }
    if (auto n = el.child("Forwards")) readForwards(n, info, context);
    if (auto n = el.child("JumpHost")) info.jumpHost = u16Of(textOf(n));
    return true;
}

// Builds the group tree without recursion (a file may nest groups 100,000
// deep). Every node's children are completed, groups first and then
// sessions, each in file order, before any of its groups is visited, so
// the pointers kept on the work list stay valid.
std::unique_ptr<SessionTreeNode> readTree(pugi::xml_node rootGroup, const ConfigContext& context) {
    auto root = std::make_unique<SessionTreeNode>(u16Of(rootGroup.attribute("name").value()));
    std::vector<std::pair<pugi::xml_node, SessionTreeNode*>> work{{rootGroup, root.get()}};
    std::vector<pugi::xml_node> groups;
    while (!work.empty()) {
        const auto [el, node] = work.back();
        work.pop_back();
        groups.clear();
        for (pugi::xml_node g : el.children("group")) {
            std::u16string name = u16Of(g.attribute("name").value());
            if (name.empty()) continue;  // dropped with everything inside it
            node->children.emplace_back(std::move(name));
            groups.push_back(g);
        }
        for (pugi::xml_node se : el.children("session")) {
            std::u16string name = u16Of(se.attribute("name").value());
            SessionInfo info;
            if (name.empty() || !readSession(se, info, context)) continue;
            node->children.emplace_back(std::move(name), &info);
        }
        for (size_t i = 0; i < groups.size(); ++i) work.emplace_back(groups[i], &node->children[i]);
    }
    return root;
}

void readButtons(pugi::xml_node section, GlobalSettings& s) {
    std::vector<ButtonCategory> categories;
    for (pugi::xml_node g : section.children("group")) {
        ButtonCategory c;
        c.name = u16Of(g.attribute("name").value());
        if (c.name.empty()) continue;
        c.fix = readFlag(g.attribute("fix").value()) ? 1 : 0;
        c.active = readFlag(g.attribute("active").value()) ? 1 : 0;
        for (pugi::xml_node b : g.children("button")) {
            ButtonDef d;
            d.label = u16Of(b.attribute("name").value());
            d.description = u16Of(b.attribute("description").value());
            d.script = u16Of(textOf(b));
            c.buttons.push_back(std::move(d));
        }
        categories.push_back(std::move(c));
    }
    // The built-in "Default" category gives way to the first valid group.
    if (!categories.empty()) s.buttonCategories = std::move(categories);
}

void applyDocument(pugi::xml_node root, GlobalSettings& s, const ConfigContext& context) {
    if (auto n = root.child("Terminal")) readTerminal(n, s, context);
    if (auto n = root.child("View")) readView(n, s);
    if (auto n = root.child("Session")) {
        const pugi::xml_node group = n.child("group");
        if (group && std::strcmp(group.attribute("name").value(), "Sessions") == 0)
            s.sessionTree = readTree(group, context);
    }
    if (auto n = root.child("ButtonGroup")) readButtons(n, s);
    if (auto n = root.child("Debug"))
        if (auto d = n.child("DataDump")) s.DataDump = readFlag(textOf(d));
}

// ---- writing ----------------------------------------------------------------

void setText(pugi::xml_node n, const std::string& text) { n.text().set(text.c_str()); }

void appendText(pugi::xml_node parent, const char* name, const std::string& text) {
    setText(parent.append_child(name), text);
}

// "Forwards": one "Forward" per forward, each with "Kind" (L, R or D),
// "ListenAddress" (absent: 127.0.0.1), "ListenPort", and for L and R
// "Host" and "Port". A forward that is incomplete or out of range is
// dropped; the session keeps the rest.
void readForwards(pugi::xml_node el, SessionInfo& info, const ConfigContext& context) {
    for (pugi::xml_node f : el.children("Forward")) {
        if (info.forwards.size() == kMaxForwards) break;
        PortForward forward;
        if (!forwardKindFromText(textOf(f.child("Kind")), forward.kind)) continue;
        if (auto n = f.child("ListenAddress")) forward.listenHost = ansiOf(textOf(n), context);
        const auto port = [](pugi::xml_node n) {
            const uint32_t value = n ? readUnsigned(textOf(n)) : 0;
            return value <= 65535 ? uint16_t(value) : uint16_t(0);
        };
        forward.listenPort = port(f.child("ListenPort"));
        if (forward.kind != ForwardKind::Dynamic) {
            forward.destHost = ansiOf(textOf(f.child("Host")), context);
            forward.destPort = port(f.child("Port"));
        }
        if (forwardIsComplete(forward)) info.forwards.push_back(std::move(forward));
    }
}

void writeForwards(pugi::xml_node el, const SessionInfo& info, const ConfigContext& context) {
    pugi::xml_node list = el.prepend_child("Forwards");
    for (const PortForward& f : info.forwards) {
        pugi::xml_node n = list.append_child("Forward");
        appendText(n, "Kind", forwardKindText(f.kind));
        if (f.listenHost != PortForward().listenHost) appendText(n, "ListenAddress", utf8OfAnsi(f.listenHost, context));
        appendText(n, "ListenPort", decimal(f.listenPort));
        if (f.kind == ForwardKind::Dynamic) continue;
        appendText(n, "Host", utf8OfAnsi(f.destHost, context));
        appendText(n, "Port", decimal(f.destPort));
    }
}

// Fields go in front of the previous one, so they appear in the file in
// the reverse of this order; readers give the order no meaning.
void writeSessionFields(pugi::xml_node el, const SessionInfo& info, const ConfigContext& context) {
    const auto field = [&el](const char* name, const std::string& text) {
        setText(el.prepend_child(name), text);
    };
    field("protocol", protocolText(info.protocol));
    // Only when on: a file of sessions that never set it stays as it was.
    if (info.backspaceSendsCtrlH) field(kBackspaceElement, flagText(true));
    if (info.xtermType()) field(kTerminalTypeElement, info.terminalType);
    switch (info.protocol) {
    case ProtocolKind::SSH2:
        field("host", utf8OfAnsi(info.sshHost, context));
        field("port", decimal(info.sshPort));
        field("user", utf8OfAnsi(info.user, context));
        if (context.keys && info.password.empty() && !info.sealedPassword.empty())
            field("password", info.sealedPassword);
        else if (context.keys)
            if (auto stored = context.keys->encryptPassword(info.password)) field("password", *stored);
        field("explorer", flagText(info.explorer));
        // Written only when set: files of sessions without them stay as they were.
        if (!info.keyFile.empty()) field("KeyFile", utf8OfAnsi(info.keyFile, context));
        if (info.agentForwarding) field("AgentForwarding", flagText(true));
        if (info.keepAliveSeconds != 0) field("KeepAlive", decimal(info.keepAliveSeconds));
        if (!info.forwards.empty()) writeForwards(el, info, context);
        if (!info.jumpHost.empty()) field("JumpHost", utf16ToUtf8(info.jumpHost));
        break;
    case ProtocolKind::Telnet:
        field("host", utf8OfAnsi(info.telnetHost, context));
        field("port", decimal(info.telnetPort));
        break;
    case ProtocolKind::Serial:
        field("com", decimal(info.com));
        field("baudrate", decimal(info.baudrate));
        field("databits", decimal(info.databits));
        field("stopbits", decimal(info.stopbits));
        field("parity", decimal(info.parity));
        if (info.flowControl != kFlowNone) field("FlowControl", decimal(info.flowControl));
        if (info.localEcho) field("LocalEcho", flagText(true));
        if (info.pasteLineDelayMs != 0) field("PasteLineDelay", decimal(info.pasteLineDelayMs));
        break;
    default:
        return;  // Local and unknown kinds carry nothing but "protocol"
    }
    if (info.lineEnds != LineEnds::LF) field("LineEnds", kLineEndsText[int(info.lineEnds)]);
}

// Each node is inserted in front of its previous sibling (a group's
// children therefore appear reversed in the file). Iterative for deep
// trees; returns the depth reached.
size_t writeTree(pugi::xml_node section, const SessionTreeNode& root, const ConfigContext& context) {
    struct Item {
        const SessionTreeNode* node;
        pugi::xml_node parent;
        size_t depth;
    };
    std::vector<Item> work{{&root, section, 1}};
    size_t maxDepth = 0;
    while (!work.empty()) {
        Item item = work.back();
        work.pop_back();
        maxDepth = std::max(maxDepth, item.depth);
        const SessionTreeNode& node = *item.node;
        pugi::xml_node el = item.parent.prepend_child(node.session ? "session" : "group");
        el.append_attribute("name").set_value(utf16ToUtf8(node.name).c_str());
        if (node.session) {
            writeSessionFields(el, *node.session, context);
            continue;
        }
        // Pushed last to first so they are inserted first to last.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            work.push_back({&*it, el, item.depth + 1});
    }
    return maxDepth;
}

void writeTerminal(pugi::xml_node terminal, const GlobalSettings& s) {
    pugi::xml_node font = terminal.append_child("Font");
    appendText(font, "PointSize", decimal(s.PointSize));
    appendText(font, "Height", decimal(s.font.lfHeight));
    for (const auto& f : kFontInts) appendText(font, f.name, decimal(s.font.*f.member));
    for (const auto& f : kFontBytes) appendText(font, f.name, decimal(int(s.font.*f.member)));
    appendText(font, "FaceName", utf16ToUtf8(s.font.lfFaceName));
    pugi::xml_node color = terminal.append_child("Color");
    for (int i = 0; i < kColorCount; ++i) appendText(color, kColorNames[i], colorText(s.colors[size_t(i)]));
    for (const auto& f : kTerminalInts) appendText(terminal, f.name, decimal(s.*f.member));
    for (const auto& f : kTerminalDigitFlags) appendText(terminal, f.name, s.*f.member ? "1" : "0");
    if (!s.SelectSplitterExclude.empty())
        appendText(terminal, "SelectSplitterExclude", utf16ToUtf8(s.SelectSplitterExclude));
    const GlobalSettings defaults;
    for (const auto& f : kTerminalLaterFlags)
        if (s.*f.member != defaults.*f.member) appendText(terminal, f.name, s.*f.member ? "1" : "0");
}

void writeView(pugi::xml_node view, const GlobalSettings& s) {
    for (const auto& f : kViewFlags) {
        pugi::xml_node n = view.append_child(f.name);
        setText(n, flagText(s.*f.member));
        if (f.member == &GlobalSettings::SessionManager)
            n.append_attribute("width").set_value(decimal(s.SessionManagerWidth).c_str());
    }
}

void writeButtons(pugi::xml_node section, const GlobalSettings& s) {
    for (const ButtonCategory& c : s.buttonCategories) {
        pugi::xml_node g = section.append_child("group");
        g.append_attribute("name").set_value(utf16ToUtf8(c.name).c_str());
        if (c.active) g.append_attribute("active").set_value("true");
        if (c.fix) g.append_attribute("fix").set_value("true");
        for (const ButtonDef& d : c.buttons) {
            pugi::xml_node b = g.append_child("button");
            b.append_attribute("name").set_value(utf16ToUtf8(d.label).c_str());
            b.append_attribute("description").set_value(utf16ToUtf8(d.description).c_str());
            setText(b, utf16ToUtf8(d.script));
        }
    }
}

// "unreadable-20261215-101200" in local time.
std::string unreadableTag(std::time_t now) {
    std::tm local {};
    char stamp[32] = "00000000-000000";
    if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("unreadable-") + stamp;
}

// pugixml writes a carriage return in element text as it is, and every
// conforming reader turns it (alone or before a line feed) into a line feed,
// so a script ending in CR would mean something else to other tools. The
// writer's own indentation uses line feeds only and attribute values come
// escaped already, so every raw CR in the output is element text.
std::string withCarriageReturnsAsReferences(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r')
            out += "&#13;";
        else
            out.push_back(c);
    }
    return out;
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};
}  // namespace

// ---- entry points -------------------------------------------------------------

bool loadSettingsFromMemory(GlobalSettings& settings, const void* data, size_t size,
                            const ConfigContext& context) {
    try {
        pugi::xml_document doc;
        if (!parseDocument(data, size, doc)) return false;
        applyDocument(doc.document_element(), settings, context);
        return true;
    } catch (...) {  // out of memory: what was applied stays, nothing escapes
        return false;
    }
}

bool LoadReport::mayWrite() const {
    for (const UnreadableConfig& u : unreadable)
        if (u.keptAs.empty()) return false;
    return true;
}

LoadReport loadSettings(GlobalSettings& settings, const ConfigContext& context, std::time_t now) {
    LoadReport report;
    if (context.folder.empty()) return report;
    const std::string paths[] = {joinPath(context.folder, kConfigFileName),
                                 joinPath(context.folder, kConfigCompanionName)};
    for (const std::string& path : paths) {
        std::string data;
        if (readWholeFile(path, data) &&
            loadSettingsFromMemory(settings, data.data(), data.size(), context)) {
            report.read = true;
            return report;
        }
    }
    for (const std::string& path : paths) {
        if (!somethingExistsAt(path)) continue;
        UnreadableConfig u;
        u.path = path;
        u.keptAs = moveAside(path, unreadableTag(now));
        u.error = u.keptAs.empty() ? errno : 0;
        report.unreadable.push_back(u);
    }
    return report;
}

std::string settingsDocument(const GlobalSettings& settings, const ConfigContext& context) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Kestrum");
    writeTerminal(root.append_child("Terminal"), settings);
    writeView(root.append_child("View"), settings);
    pugi::xml_node session = root.append_child("Session");
    size_t depth = 0;
    if (settings.sessionTree) depth = writeTree(session, *settings.sessionTree, context);
    writeButtons(root.append_child("ButtonGroup"), settings);
    appendText(root.append_child("Debug"), "DataDump", flagText(settings.DataDump));
    StringWriter writer;
    doc.save(writer, depth <= kMaxIndentedDepth ? "\t" : "",
             pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return withCarriageReturnsAsReferences(writer.out);
}

std::string groupDocument(const SessionTreeNode& group, const ConfigContext& context) {
    ConfigContext withoutPasswords = context;
    withoutPasswords.keys = nullptr;
    pugi::xml_document doc;
    pugi::xml_node session = doc.append_child("Kestrum").append_child("Session");
    const size_t depth = writeTree(session, group, withoutPasswords);
    StringWriter writer;
    doc.save(writer, depth <= kMaxIndentedDepth ? "\t" : "", pugi::format_indent | pugi::format_no_declaration,
             pugi::encoding_utf8);
    return withCarriageReturnsAsReferences(writer.out);
}

std::unique_ptr<SessionTreeNode> groupFromDocument(const void* data, size_t size, const ConfigContext& context) {
    try {
        pugi::xml_document doc;
        if (!parseDocument(data, size, doc)) return nullptr;
        const pugi::xml_node root = doc.document_element();
        if (std::strcmp(root.name(), "Kestrum") != 0) return nullptr;
        const pugi::xml_node group = root.child("Session").child("group");
        if (!group || !*group.attribute("name").value()) return nullptr;
        ConfigContext withoutPasswords = context;
        withoutPasswords.keys = nullptr;
        return readTree(group, withoutPasswords);
    } catch (...) {
        return nullptr;
    }
}

bool saveSettings(const GlobalSettings& settings, const ConfigContext& context) {
    if (context.folder.empty()) return false;
    try {
        // The folder first: a password key created while the document is
        // built lives in it.
        if (!ensureDirectory(context.folder)) return false;
        const std::string text = settingsDocument(settings, context);
        const std::string companion = joinPath(context.folder, kConfigCompanionName);
        // The companion appears complete or not at all; only then does it
        // replace "kestrum.conf", by rename, which cannot truncate it. If the
        // rename fails, the old file and the complete companion remain.
        if (!writeFileAtomically(companion, text, 0600)) return false;
        return replaceFile(companion, joinPath(context.folder, kConfigFileName));
    } catch (...) {
        return false;
    }
}
