// BracketedPaste: one pass that drops an end marker as soon as the output
// ends with one. The marker has no prefix that is also its suffix, so this
// gives the same text as removing markers until none is left.
#include "core/BracketedPaste.h"

#include <cstring>

namespace {
const char kStart[] = "\x1b[200~";
const char kEnd[] = "\x1b[201~";
constexpr size_t kMarkerLength = sizeof kEnd - 1;
}  // namespace

std::string bracketedPaste(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2 * kMarkerLength);
    out += kStart;
    const size_t bodyStart = out.size();
    for (char c : text) {
        out += c;
        if (c == '~' && out.size() - bodyStart >= kMarkerLength &&
            std::memcmp(out.data() + out.size() - kMarkerLength, kEnd, kMarkerLength) == 0)
            out.resize(out.size() - kMarkerLength);
    }
    out += kEnd;
    return out;
}
