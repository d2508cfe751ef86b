// vtcorpus: the four benchmark streams. Every generator draws from its own
// fixed-seed SplitMix64 generator, so the bytes never depend on the platform's
// random library. Line ends are CR LF, as a pty with ONLCR delivers them.
#include "bench/vtcorpus.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vtcorpus {

const KindInfo kKinds[7] = {
    {Kind::Log, "log", "plain ASCII log lines"},
    {Kind::Colour, "colour", "SGR colour change every 2-8 characters"},
    {Kind::Utf8, "utf8", "UTF-8 text, 2- and 3-byte characters"},
    {Kind::Cursor, "cursor", "cursor addressing, regions, erase, insert/delete"},
    {Kind::Truecolour, "truecolour", "256-colour and 24-bit SGR, ; and : forms, every 2-8 characters"},
    {Kind::Wide, "wide", "CJK, emoji beyond the BMP and combining accents among one-cell text"},
    {Kind::Recordings, "recordings", "bash, vim, top, less, mc, dialog, whiptail under TERM=linux, repeated"},
};

namespace {

// SplitMix64 (Steele, Lea, Flood 2014): tiny, fast, and fully specified.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in lo..hi, both inclusive.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool chance(int percent) { return range(0, 99) < percent; }

private:
    uint64_t s_;
};

const char* const kWords[] = {
    "connection", "accepted", "from", "port", "session", "opened", "closed", "for", "user",
    "root", "by", "uid", "the", "request", "timeout", "after", "retry", "cache", "miss", "hit",
    "disk", "write", "read", "block", "sector", "queue", "depth", "worker", "thread", "started",
    "stopped", "ok", "failed", "error", "status", "code", "bytes", "sent", "received", "in",
    "ms", "latency", "mount", "unit", "service", "reload", "config", "path", "/var/log/syslog",
    "/etc/ssh/sshd_config", "/usr/lib/systemd", "kernel:", "eth0:", "link", "up", "down",
    "carrier", "lost", "dhcp", "lease", "renewed", "backup", "job", "finished", "with", "exit",
};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

void appendf(std::string& out, const char* fmt, int a, int b = 0, int c = 0) {
    char tmp[64];
    int n = std::snprintf(tmp, sizeof tmp, fmt, a, b, c);
    out.append(tmp, static_cast<size_t>(n));
}

// About `n` printable ASCII characters of words and numbers.
void asciiText(Rng& r, std::string& out, int n) {
    size_t end = out.size() + static_cast<size_t>(n);
    while (out.size() < end) {
        if (r.chance(15))
            appendf(out, "%d", r.range(0, 99999));
        else
            out += kWords[r.range(0, kWordCount - 1)];
        out += r.chance(5) ? ", " : " ";
    }
}

void logLine(Rng& r, std::string& out, int& clockMs) {
    static const char* const kLevels[] = {"INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "ERROR"};
    static const char* const kUnits[] = {"sshd", "kernel", "systemd", "cron", "nginx", "postfix"};
    clockMs = (clockMs + r.range(0, 4000)) % 86400000;
    int s = clockMs / 1000;
    appendf(out, "2026-12-15 %02d:%02d:", s / 3600, s / 60 % 60);
    appendf(out, "%02d.%03d ", s % 60, clockMs % 1000);
    out += kLevels[r.range(0, 5)];
    out += ' ';
    out += kUnits[r.range(0, 5)];
    appendf(out, "[%d]: ", r.range(100, 65000));
    if (r.chance(10))
        out += '\t';  // HT is part of ordinary output (column layouts)
    // Mostly shorter than 80 columns, some wrap at 80, a few at 200.
    int len = r.chance(80) ? r.range(10, 60) : r.range(60, 200);
    asciiText(r, out, len);
    out += "\r\n";
}

void colourLine(Rng& r, std::string& out) {
    int visible = r.range(40, 150);
    int written = 0;
    while (written < visible) {
        int fg = r.range(0, 7), bg = r.range(0, 7);
        switch (r.range(0, 11)) {
        case 0: out += "\x1b[0m"; break;
        case 1: out += "\x1b[m"; break;
        case 2: out += "\x1b[1m"; break;
        case 3: out += "\x1b[7m"; break;
        case 4: out += "\x1b[27m"; break;
        case 5: out += "\x1b[39m"; break;
        case 6: out += "\x1b[49m"; break;
        case 7: appendf(out, "\x1b[%dm", 30 + fg); break;
        case 8: appendf(out, "\x1b[%dm", 40 + bg); break;
        case 9: appendf(out, "\x1b[1;%dm", 30 + fg); break;
        case 10: appendf(out, "\x1b[0;%d;%dm", 30 + fg, 40 + bg); break;
        default: appendf(out, "\x1b[0;1;%dm", 30 + fg); break;
        }
        int n = r.range(2, 8);
        const char* w = kWords[r.range(0, kWordCount - 1)];
        for (int i = 0; i < n; ++i) {
            out += *w ? *w : ' ';  // a short word is padded with spaces
            if (*w) ++w;
        }
        written += n;
    }
    out += "\x1b[0m\r\n";
}

void putUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Scripts whose characters take one cell in any terminal: no combining marks,
// no East Asian wide characters, no C1 controls, no surrogates.
struct Script {
    unsigned first, last;
};
const Script kScripts[] = {
    {0x00C0, 0x00FF},  // Latin-1 letters (2 bytes)
    {0x0100, 0x017F},  // Latin Extended-A (2 bytes)
    {0x0391, 0x03A9},  // Greek capitals (2 bytes)
    {0x03B1, 0x03C9},  // Greek small (2 bytes)
    {0x0410, 0x044F},  // Cyrillic (2 bytes)
    {0x2190, 0x21FF},  // arrows (3 bytes)
    {0x2200, 0x22FF},  // mathematical operators (3 bytes)
    {0x2500, 0x257F},  // box drawing (3 bytes)
    {0x20A0, 0x20B5},  // currency signs (3 bytes)
};
constexpr int kScriptCount = sizeof(kScripts) / sizeof(kScripts[0]);

void utf8Line(Rng& r, std::string& out) {
    int chars = r.range(20, 110);
    for (int done = 0; done < chars;) {
        const Script& s = kScripts[r.range(0, kScriptCount - 1)];
        int n = r.range(2, 9);
        for (int i = 0; i < n; ++i)
            putUtf8(out, s.first + static_cast<unsigned>(r.range(0, static_cast<int>(s.last - s.first))));
        out += r.chance(10) ? ". " : " ";
        done += n + 1;
    }
    out += "\r\n";
}

// As colourLine, with the colours modern prompts and tools send: indexed
// 256-colour and 24-bit foregrounds and backgrounds, in both the ";" and
// the ":" forms, with bold, italic and underline among them.
void truecolourLine(Rng& r, std::string& out) {
    const int visible = r.range(20, 110);
    for (int written = 0; written < visible;) {
        const int a = r.range(0, 255), b = r.range(0, 255), c = r.range(0, 255);
        switch (r.range(0, 7)) {
        case 0: appendf(out, "\x1b[38;5;%dm", a); break;
        case 1: appendf(out, "\x1b[48;5;%dm", a); break;
        case 2: appendf(out, "\x1b[38;2;%d;%d;%dm", a, b, c); break;
        case 3: appendf(out, "\x1b[48;2;%d;%d;%dm", a, b, c); break;
        case 4: appendf(out, "\x1b[38:2::%d:%d:%dm", a, b, c); break;
        case 5: appendf(out, "\x1b[0;1;38;5;%d;48;2;%d;%d;40m", a, b, c); break;
        case 6: appendf(out, "\x1b[3;4;38;5;%dm", a); break;
        default: out += "\x1b[0m"; break;
        }
        const int n = r.range(2, 8);
        const char* w = kWords[r.range(0, kWordCount - 1)];
        for (int i = 0; i < n; ++i) {
            out += *w ? *w : ' ';
            if (*w) ++w;
        }
        written += n;
    }
    out += "\x1b[0m\r\n";
}

// Words of one-cell Latin text with accents made of combining marks, CJK
// ideographs and kana (two cells each) and emoji beyond the BMP (two cells,
// four UTF-8 bytes), as chat logs, file lists and prompts hold them.
void wideLine(Rng& r, std::string& out) {
    const int words = r.range(4, 16);
    for (int k = 0; k < words; ++k) {
        const int n = r.range(1, 6);
        switch (r.range(0, 3)) {
        case 0:
            for (int i = 0; i < n; ++i) putUtf8(out, 0x4E00 + unsigned(r.range(0, 0x51FF)));  // CJK ideographs
            break;
        case 1:
            for (int i = 0; i < n; ++i) putUtf8(out, 0x3041 + unsigned(r.range(0, 0x55)));  // hiragana
            break;
        case 2:
            for (int i = 0; i < n; ++i) putUtf8(out, 0x1F600 + unsigned(r.range(0, 0x4F)));  // emoticons
            break;
        default:
            for (int i = 0; i < n; ++i) {
                out += static_cast<char>('a' + r.range(0, 25));
                if (r.chance(30)) putUtf8(out, 0x0300 + unsigned(r.range(0, 0x0F)));  // a combining accent
            }
            break;
        }
        out += ' ';
    }
    out += "\r\n";
}

// Full-screen work as an editor, pager or monitor does it, within a 25 x 80
// screen. Only the sequences below, all of which the interpreter executes:
// CUP (H), CUU/CUD/CUF/CUB (A B C D), DECSTBM (r), ED (J), EL (K), IL (L),
// DL (M), DCH (P), ICH (@), ECH (X), RI (ESC M), SGR 7/27, CR and LF.
class CursorWriter {
public:
    CursorWriter(Rng& r, std::string& out) : r_(r), out_(out) {}

    void step() {
        int op = r_.range(0, 99);
        if (op < 30) drawRow();
        else if (op < 45) scrollUp();
        else if (op < 53) scrollDown();
        else if (op < 63) insertDeleteLines();
        else if (op < 78) editChars();
        else if (op < 88) moveRelative();
        else if (op < 92) statusLine();
        else if (op < 96) setRegion();
        else if (op < 98) eraseDisplay();
        else plainLines();
    }

private:
    void cup(int row, int col) {  // 1-based, as on the wire
        if (row == 1 && col == 1 && r_.chance(50))
            out_ += "\x1b[H";
        else if (col == 1 && r_.chance(50))
            appendf(out_, "\x1b[%dH", row);
        else
            appendf(out_, "\x1b[%d;%dH", row, col);
    }
    void text(int lo, int hi) { asciiText(r_, out_, r_.range(lo, hi)); }
    int regionRow() { return r_.range(top_, bottom_); }

    void drawRow() {
        cup(r_.range(1, kCursorRows), r_.range(1, 40));
        text(10, 40);
        if (r_.chance(70)) out_ += "\x1b[K";
    }
    void scrollUp() {  // LF at the region bottom scrolls the region up
        cup(bottom_, 1);
        for (int k = r_.range(1, 5); k > 0; --k) {
            out_ += "\r\n";
            text(20, 60);
            out_ += "\x1b[K";
        }
    }
    void scrollDown() {  // RI at the region top scrolls the region down
        cup(top_, 1);
        for (int k = r_.range(1, 4); k > 0; --k) {
            out_ += "\x1bM";
            text(10, 50);
            out_ += '\r';
        }
    }
    void insertDeleteLines() {
        cup(regionRow(), 1);
        appendf(out_, r_.chance(50) ? "\x1b[%dL" : "\x1b[%dM", r_.range(1, 5));
        text(10, 50);
    }
    void editChars() {
        static const char* const kEdits[] = {"\x1b[%dP", "\x1b[%d@", "\x1b[%dX"};
        cup(r_.range(1, kCursorRows), r_.range(1, 60));
        appendf(out_, kEdits[r_.range(0, 2)], r_.range(1, 10));
        text(3, 20);
        if (r_.chance(50)) out_ += "\x1b[K";  // keeps inserted cells from piling up past the edge
    }
    void moveRelative() {
        static const char* const kMoves[] = {"\x1b[%dA", "\x1b[%dB", "\x1b[%dC", "\x1b[%dD"};
        for (int k = r_.range(1, 4); k > 0; --k) {
            appendf(out_, kMoves[r_.range(0, 3)], r_.range(1, 12));
            text(3, 15);
        }
    }
    void statusLine() {
        cup(kCursorRows, 1);
        out_ += "\x1b[7m";
        text(20, 60);
        out_ += "\x1b[K\x1b[27m";
    }
    void setRegion() {
        if (r_.chance(25)) {
            out_ += "\x1b[r";
            top_ = 1;
            bottom_ = kCursorRows;
        } else {
            top_ = r_.range(1, kCursorRows - 4);
            bottom_ = r_.range(top_ + 3, kCursorRows);
            appendf(out_, "\x1b[%d;%dr", top_, bottom_);
        }
    }
    void eraseDisplay() {
        if (r_.chance(10)) {
            out_ += "\x1b[2J";
        } else {
            cup(r_.range(top_, kCursorRows), 1);
            out_ += "\x1b[J";
        }
    }
    void plainLines() {
        for (int k = r_.range(2, 8); k > 0; --k) {
            text(10, 70);
            out_ += "\r\n";
        }
    }

    Rng& r_;
    std::string& out_;
    int top_ = 1, bottom_ = kCursorRows;  // current scrolling region, 1-based
};

// Every recording once, each after a terminal reset as a new session would
// start, in a fixed order.
std::string recordings() {
    static const char* const kNames[] = {"bash",  "vim",        "top",      "less",        "mc",
                                         "mc-colour", "dialog", "dialog-acs", "whiptail", "whiptail-acs"};
    std::string all;
    for (const char* name : kNames) {
        std::ifstream in(std::string(recordingsDir()) + "/" + name + ".rec", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in || text.str().empty()) return "";
        all += "\x1b" "c" + text.str();
    }
    return all;
}

}  // namespace

const char* recordingsDir() { return KESTRUM_RECORDINGS_DIR; }

std::string generate(Kind kind, size_t bytes) {
    if (kind == Kind::Recordings) {
        const std::string once = recordings();
        std::string out;
        if (once.empty()) return out;
        out.reserve(bytes + once.size());
        while (out.size() < bytes) out += once;
        return out;
    }
    std::string out;
    out.reserve(bytes + 1024);
    Rng r(0x4B45535452554Dull + static_cast<uint64_t>(kind));
    int clockMs = 0;
    CursorWriter cursor(r, out);
    if (kind == Kind::Cursor)
        out += "\x1b[H\x1b[2J";
    while (out.size() < bytes) {
        switch (kind) {
        case Kind::Log: logLine(r, out, clockMs); break;
        case Kind::Colour: colourLine(r, out); break;
        case Kind::Utf8: utf8Line(r, out); break;
        case Kind::Truecolour: truecolourLine(r, out); break;
        case Kind::Wide: wideLine(r, out); break;
        case Kind::Cursor: cursor.step(); break;
        case Kind::Recordings: break;
        }
    }
    return out;
}

}  // namespace vtcorpus
