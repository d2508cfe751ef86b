// dumpFileName and the safe form of its target text.
#include "ext/DumpFileName.h"

#include <cstdio>

#include "config/AnsiCodec.h"
#include "config/TextConvert.h"

// Builds the dump's path from folder, target and time stamp. The target is decoded to UTF-16,
// cleaned one unit at a time and encoded as UTF-8, so it adds no separator of its own; the folder
// is used as given.
std::u16string safeFileNamePart(std::u16string text) {
    static const char16_t kReserved[] = u"\\/:*?\"<>|";
    if (text == u"." || text == u"..") return std::u16string(text.size(), u'_');
    for (char16_t& c : text) {
        bool control = c < 0x20 || c == 0x7F;
        // The length 9 leaves out the terminating NUL; a NUL in the text is already caught as a
        // control character.
        if (control || std::char_traits<char16_t>::find(kReserved, 9, c) != nullptr) c = u'_';
    }
    return text;
}

std::string dumpFileName(const std::string& folder, const std::string& target,
                         const AnsiCodec& codePage, const std::tm& t) {
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give "202403".
    std::snprintf(stamp, sizeof stamp, "%4u%02u%02u%02u%02u%02u", unsigned(t.tm_year + 1900),
                  unsigned(t.tm_mon + 1), unsigned(t.tm_mday), unsigned(t.tm_hour),
                  unsigned(t.tm_min), unsigned(t.tm_sec));
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += "Debug_";
    path += utf16ToUtf8(safeFileNamePart(codePage.toUtf16(target)));
    path += '_';
    path += stamp;
    path += ".log";
    return path;
}

std::string dumpFileName(const std::string& folder, const std::string& target,
                         const AnsiCodec& codePage) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return dumpFileName(folder, target, codePage, local);
}
