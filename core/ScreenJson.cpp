// ScreenJson: serialises a buffer for vtdump and the tests.
#include "core/ScreenJson.h"

#include <cstdio>

#include "core/RecordingTerminal.h"
#include "core/ScreenBuffer.h"
#include "core/TextCodec.h"

namespace {

// JSON string body: quotes, backslashes and control bytes escaped; with
// bytesAsLatin1 every byte >= 0x80 becomes \u00XX (the replies are bytes,
// the line texts are UTF-8 already).
void appendEscaped(std::string& out, const std::string& s, bool bytesAsLatin1) {
    char hex[8];
    // Reading each byte as unsigned keeps values from 0x80 up out of the c < 0x20 test, which a
    // negative plain char would pass, so UTF-8 sequences go through whole when bytesAsLatin1 is
    // false.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || (bytesAsLatin1 && c >= 0x80)) {
            std::snprintf(hex, sizeof hex, "\\u%04X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// A colour the attribute number cannot show: indexed 8-255 as its index,
// 24-bit as "#rrggbb"; empty for the default and indices 0-7.
void appendColour(std::string& out, const char* name, uint32_t c) {
    char num[32];
    if (colour::isRgb(c)) std::snprintf(num, sizeof num, ",\"%s\":\"#%06x\"", name, c & 0xFFFFFFu);
    else if (colour::isIndexed(c) && colour::index(c) >= 8) std::snprintf(num, sizeof num, ",\"%s\":%u", name, colour::index(c));
    else return;
    out += num;
}

// What a cell holds beyond its attribute number, as an object of the fields
// that apply ({"italic":1,"fg":208}); empty when there is nothing more.
}  // namespace

std::string cellStyleJson(uint64_t a) {
    std::string out;
    constexpr struct {
        CellAttr bit;
        const char* name;
    } kFlags[] = {{attr::kDim, "dim"}, {attr::kItalic, "italic"}, {attr::kStrike, "strike"},
                  {attr::kWide, "wide"}, {attr::kWideTail, "wideTail"}, {attr::kMarks, "marks"}};
    for (const auto& f : kFlags)
        if (a & f.bit) (out += ",\"") += std::string(f.name) + "\":1";
    appendColour(out, "fg", attr::foreground(a));
    appendColour(out, "bg", attr::background(a));
    if (out.empty()) return out;
    out[0] = '{';
    return out + "}";
}

std::string screenJson(const ScreenBuffer& b, const RecordingTerminal& t) {
    int32_t row, col;
    b.getCursor(row, col);
    const ScreenRows rows(b);
    std::string out;
    char num[160];
    std::snprintf(num, sizeof num,
                  "{\"rows\":%d,\"cols\":%d,\"cursor\":[%d,%d],\"usedLines\":%d,\"screenTop\":%d,"
                  "\"scrollRegion\":[%d,%d],\"insertMode\":%d,\"autoWrap\":%d,",
                  b.rows(), b.cols(), row, col, rows.count(), rows.screenTop(), b.scrollTop(), b.scrollBottom(),
                  b.insertMode ? 1 : 0, b.autoWrap ? 1 : 0);
    out += num;
    std::snprintf(num, sizeof num,
                  "\"appCursorKeys\":%d,\"cursorVisible\":%d,\"bracketedPaste\":%d,\"currentAttr\":%u,",
                  t.appCursorKeys ? 1 : 0, t.cursorVisible ? 1 : 0, t.bracketedPaste ? 1 : 0,
                  attr::legacyNumber(b.currentAttr));
    out += num;
    const std::string style = cellStyleJson(b.currentAttr);
    if (!style.empty()) out += "\"currentStyle\":" + style + ",";
    out += "\"replies\":\"";
    appendEscaped(out, t.replies, true);
    out += "\",\"lines\":[";
    std::string text;
    std::u16string units;
    for (int32_t k = 0; k < rows.count(); ++k) {
        const ScreenLine* l = rows.line(k);
        int32_t length = l ? l->length : 0;
        text.clear();
        units.clear();
        if (l) b.appendLineText(units, *l);
        textcodec::appendUtf8(text, units.data(), units.size());
        out += k ? ",{\"text\":\"" : "{\"text\":\"";
        appendEscaped(out, text, false);
        out += "\",\"attrs\":[";
        for (int32_t c = 0; c < length;) {
            int32_t e = c + 1;
            while (e < length && l->attrs[e] == l->attrs[c]) ++e;
            std::snprintf(num, sizeof num, "%s[%d,%d,%u", c ? "," : "", c, e - c, attr::legacyNumber(l->attrs[c]));
            out += num;
            const std::string extra = cellStyleJson(l->attrs[c]);
            if (!extra.empty()) (out += ",") += extra;
            out += "]";
            c = e;
        }
        std::snprintf(num, sizeof num, "],\"continued\":%d,\"wrapPending\":%d}", l && l->continued ? 1 : 0,
                      l && l->wrapPending ? 1 : 0);
        out += num;
    }
    out += "]}";
    return out;
}
