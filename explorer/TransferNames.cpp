// Names of transferred items: mapping of remote names to safe local ones,
// the containment check, and the free-name step.
#include "explorer/TransferNames.h"

#include <cctype>
#include <cstdint>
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
    size_t open = name.find('(');
    size_t close = open == std::string::npos ? std::string::npos : name.find(')', open);
    if (close != std::string::npos) {
        // Digits only, and few enough that n + 1 cannot overflow.
        size_t digits = 0;
        uint32_t n = 0;
        while (open + 1 + digits < close && digits < 9 &&
               std::isdigit(static_cast<unsigned char>(name[open + 1 + digits]))) {
            n = n * 10 + uint32_t(name[open + 1 + digits] - '0');
            ++digits;
        }
        if (digits > 0)
            return name.substr(0, open) + "(" + std::to_string(n + 1) + ")" + name.substr(close + 1);
    }
    size_t end = name.size();
    while (end > 0 && name[end - 1] == separator) --end;
    return name.substr(0, end) + " (1)" + name.substr(end);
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
