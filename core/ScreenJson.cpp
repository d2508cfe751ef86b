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

}  // namespace

// The object is built front to back in one string. Numbers are formatted through num, while text
// of unbounded length goes through appendEscaped.
std::string screenJson(const ScreenBuffer& b, const RecordingTerminal& t) {
    int32_t row, col;
    b.getCursor(row, col);
    std::string out;
    char num[160];
    std::snprintf(num, sizeof num,
                  "{\"rows\":%d,\"cols\":%d,\"cursor\":[%d,%d],\"usedLines\":%d,\"screenTop\":%d,"
                  "\"scrollRegion\":[%d,%d],\"insertMode\":%d,\"autoWrap\":%d,",
                  b.rows(), b.cols(), row, col, b.usedLines(),
                  (b.screenTop() - b.firstLine() + b.ringSize()) % b.ringSize(), b.scrollTop(), b.scrollBottom(),
                  b.insertMode ? 1 : 0, b.autoWrap ? 1 : 0);
    out += num;
    std::snprintf(num, sizeof num,
                  "\"appCursorKeys\":%d,\"cursorVisible\":%d,\"bracketedPaste\":%d,\"currentAttr\":%u,\"replies\":\"",
                  t.appCursorKeys ? 1 : 0, t.cursorVisible ? 1 : 0, t.bracketedPaste ? 1 : 0,
                  static_cast<unsigned>(b.currentAttr));
    out += num;
    appendEscaped(out, t.replies, true);
    out += "\",\"lines\":[";
    std::string text;
    for (int32_t k = 0; k < b.usedLines(); ++k) {
        // A slot that was never touched gives nullptr and is written as an empty line; length 0
        // also keeps the attribute loop from dereferencing it.
        const ScreenLine* l = b.peekLine(b.firstLine() + k);
        int32_t length = l ? l->length : 0;
        text.clear();
        if (l) textcodec::appendUtf8(text, l->chars, static_cast<size_t>(length));
        out += k ? ",{\"text\":\"" : "{\"text\":\"";
        appendEscaped(out, text, false);
        out += "\",\"attrs\":[";
        // Equal neighbouring attributes collapse into [start, count, attribute]: attributes 0,0,5
        // give [0,2,0],[2,1,5]. The whole word is compared, so the selected bit also splits runs.
        for (int32_t c = 0; c < length;) {
            int32_t e = c + 1;
            while (e < length && l->attrs[e] == l->attrs[c]) ++e;
            std::snprintf(num, sizeof num, "%s[%d,%d,%u]", c ? "," : "", c, e - c, static_cast<unsigned>(l->attrs[c]));
            out += num;
            c = e;
        }
        std::snprintf(num, sizeof num, "],\"continued\":%d,\"wrapPending\":%d}", l && l->continued ? 1 : 0,
                      l && l->wrapPending ? 1 : 0);
        out += num;
    }
    out += "]}";
    return out;
}
