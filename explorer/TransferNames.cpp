// Names of transferred items: mapping of remote names to safe local ones,
// the containment check, and the free-name step.
#include "explorer/TransferNames.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "explorer/RemoteText.h"

namespace {

bool refusedByWindows(unsigned char c) {
    return c < 0x20 || c == 0x7f || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

std::string upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 (the superscript digits one to
// three included, which Windows also reads as devices), whatever follows the
// first dot, and with the blanks Windows drops before it.
bool isDeviceName(const std::string& name) {
    std::string base = upper(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    // Names are UTF-8: the superscripts are two bytes there.
    if (base.size() == 5 && static_cast<unsigned char>(base[3]) == 0xC2) base.erase(3, 1);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    if (base.size() != 4) return false;
    std::string stem = base.substr(0, 3);
    unsigned char digit = static_cast<unsigned char>(base[3]);
    bool deviceDigit = (digit >= '1' && digit <= '9') || digit == 0xb9 || digit == 0xb2 ||
                       digit == 0xb3;
    return (stem == "COM" || stem == "LPT") && deviceDigit;
}

}  // namespace

std::string localNameFor(const std::string& remoteName) {
    if (remoteName.empty() || remoteName == "." || remoteName == "..") return std::string();
    // A name that is not UTF-8 could not become a Windows name as it is:
    // its stray bytes are written out ("%FC"), which also keeps two such
    // names apart.
    std::string name = escapeInvalidUtf8(remoteName, "%");
    for (char& c : name)
        if (refusedByWindows(static_cast<unsigned char>(c))) c = '_';
    // Windows drops trailing dots and blanks, so "x." would open "x".
    for (size_t i = name.size(); i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); --i)
        name[i - 1] = '_';
    if (isDeviceName(name)) name.insert(0, "_");
    return name;
}

bool liesUnder(const std::string& root, const std::string& path) {
    if (root.empty() || path.compare(0, root.size(), root) != 0) return false;
    if (path.size() == root.size()) return true;
    size_t pos = root.size();
    if (root.back() != '\\') {
        if (path[pos] != '\\') return false;
        ++pos;
    }
    while (pos < path.size()) {
        size_t end = path.find('\\', pos);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(pos, end - pos);
        bool last = end + 1 >= path.size();
        if (part.empty() && !(last && end == path.size())) return false;
        if (part == "." || part == ".." || part.find_first_of("/:") != std::string::npos)
            return false;
        pos = end + 1;
    }
    return true;
}

std::string uniqueName(const std::string& name, char separator) {
    size_t end = name.size();
    while (end > 0 && name[end - 1] == separator) --end;
    std::string stem = name.substr(0, end);
    const std::string tail = name.substr(end);
    // The counter goes before a file's extension, so the name still opens
    // with its program: "a.txt" -> "a (1).txt". A dot file or a "dot" that
    // is followed by blanks or brackets has none.
    std::string extension;
    const size_t dot = tail.empty() ? stem.rfind('.') : std::string::npos;
    if (dot != std::string::npos && dot > 0 && stem.find_first_of(" ()", dot) == std::string::npos) {
        extension = stem.substr(dot);
        stem.erase(dot);
    }
    const size_t open = stem.size() >= 3 && stem.back() == ')' ? stem.rfind('(') : std::string::npos;
    if (open != std::string::npos && open > 0 && stem[open - 1] == ' ') {
        // Digits only, and few enough that n + 1 cannot overflow.
        const size_t digits = stem.size() - 1 - (open + 1);
        uint32_t n = 0;
        bool counter = digits > 0 && digits <= 9;
        for (size_t k = open + 1; counter && k + 1 < stem.size(); ++k) {
            counter = std::isdigit(static_cast<unsigned char>(stem[k])) != 0;
            n = n * 10 + uint32_t(stem[k] - '0');
        }
        if (counter) return stem.substr(0, open) + "(" + std::to_string(n + 1) + ")" + extension + tail;
    }
    return stem + " (1)" + extension + tail;
}

size_t prefixLength(const std::string& path, char separator) {
    size_t end = path.size();
    while (end > 0 && path[end - 1] == separator) --end;
    size_t cut = end == 0 ? std::string::npos : path.rfind(separator, end - 1);
    return cut == std::string::npos ? 0 : cut + 1;
}

std::string lastName(const std::string& path, char separator) {
    size_t end = path.size();
    while (end > 0 && path[end - 1] == separator) --end;
    size_t start = prefixLength(path.substr(0, end), separator);
    return path.substr(start, end - start);
}

std::string transferStatus(uint32_t filesDone, uint32_t filesTotal, uint64_t bytesDone,
                           uint64_t bytesTotal, int64_t elapsedMs) {
    char text[128];
    int n = snprintf(text, sizeof text, "%u of %u files", unsigned(filesDone), unsigned(filesTotal));
    std::string out(text, size_t(n > 0 ? n : 0));
    if (bytesDone == 0 || elapsedMs <= 0) return out;
    const double perSecond = double(bytesDone) * 1000.0 / double(elapsedMs);
    static const char* const units[] = {"B/s", "KB/s", "MB/s", "GB/s"};
    double shown = perSecond;
    size_t unit = 0;
    while (shown >= 1024.0 && unit + 1 < sizeof units / sizeof units[0]) {
        shown /= 1024.0;
        ++unit;
    }
    n = snprintf(text, sizeof text, unit == 0 ? ", %.0f %s" : ", %.1f %s", shown, units[unit]);
    out.append(text, size_t(n > 0 ? n : 0));
    if (bytesTotal <= bytesDone) return out;
    const uint64_t left = uint64_t(double(bytesTotal - bytesDone) / perSecond + 0.5);
    if (left >= 3600)
        n = snprintf(text, sizeof text, ", %u:%02u:%02u left", unsigned(left / 3600),
                     unsigned(left / 60 % 60), unsigned(left % 60));
    else
        n = snprintf(text, sizeof text, ", %u:%02u left", unsigned(left / 60), unsigned(left % 60));
    out.append(text, size_t(n > 0 ? n : 0));
    return out;
}
