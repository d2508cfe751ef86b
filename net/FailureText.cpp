// The failure lines of the connection workers.
#include "net/FailureText.h"

#include <cstring>

namespace failureText {

namespace {

std::string where(const std::string& host, uint16_t port) {
    return " (" + printable(host, 255) + " port " + std::to_string(unsigned(port)) + ")";
}

}  // namespace

std::string printable(const std::string& text, size_t maxBytes) {
    std::string out = text.substr(0, maxBytes);
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        // U+0080..U+009F arrive as C2 80..C2 9F; a terminal reading UTF-8
        // would act on them as C1 controls.
        bool c1 = c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(out[i + 1]) <= 0x9F;
        if (c1) {
            out.replace(i, 2, "?");
        } else if (c < 0x20 || c == 0x7F) {
            out[i] = '?';
        }
    }
    return out;
}

std::string hostNotFound(const std::string& host) { return "Host not found: " + printable(host, 255); }

std::string connectFailed(int error, const std::string& host, uint16_t port) {
    char buffer[128] = {};
    // GNU strerror_r: the text may or may not be placed in buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return std::string(text ? text : "Connection failed") + where(host, port);
}

std::string closedByServer(const std::string& reason) {
    std::string text = "Connection closed by the server";
    std::string raw = reason;
    // A reason often ends in a line break; it is not part of the text.
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= ' ') raw.pop_back();
    std::string said = printable(raw, kMaxPeerText);
    if (!said.empty()) text += ": " + said;
    return text;
}

std::string handshakeFailed(const std::string& host, uint16_t port) {
    return "SSH2 handshake failed" + where(host, port);
}

}  // namespace failureText
