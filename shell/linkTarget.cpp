// The link check.
#include "shell/linkTarget.h"

namespace {

// Decides whether an address may be opened: a forbidden character rejects it first, then it needs
// an allowed scheme. Only the text's A to Z are lowered, so prefixes must be written in lower
// case.
bool startsWithNoCase(const std::u16string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != char16_t(prefix[i])) return false;
    }
    return true;
}

}  // namespace

bool openableLink(const std::u16string& target) {
    for (char16_t c : target)
        if (c <= 0x20 || c == 0x7f || c == u'"') return false;
    for (const char* scheme : {"http://", "https://", "mailto:"}) {
        const std::u16string::size_type length = std::char_traits<char>::length(scheme);
        if (startsWithNoCase(target, scheme)) return target.size() > length;
    }
    return false;
}
