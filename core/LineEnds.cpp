/*
 * Copies text byte by byte, expanding newlines for the chosen ending.
 */
#include "core/LineEnds.h"

std::string withLineEnds(const std::string& text, LineEnds ends) {
    if (ends == LineEnds::LF) return text;
    std::string out;
    // CRLF adds one byte per newline; the extra eighth only limits reallocation.
    out.reserve(text.size() + (ends == LineEnds::CRLF ? text.size() / 8 : 0));
    for (char c : text) {
        if (c != '\n') {
            out += c;
        } else if (ends == LineEnds::CR) {
            out += '\r';
        } else {
            out += "\r\n";
        }
    }
    return out;
}
