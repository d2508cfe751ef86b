// The parse of one listed remote name. Every input is the server's: the
// long entry is split at blanks and tabs with no limit on its length, and a
// link count that overflows is 0, never undefined behaviour.
#include "explorer/RemoteEntry.h"

#include <sys/stat.h>

#include <climits>

namespace {

// Splits text at " \t" and hands out the first tokens in order.
class Tokens {
public:
    explicit Tokens(const std::string& text) : text_(text) {}
    std::string next() {
        size_t start = text_.find_first_not_of(" \t", pos_);
        if (start == std::string::npos) {
            pos_ = text_.size();
            return std::string();
        }
        size_t end = text_.find_first_of(" \t", start);
        if (end == std::string::npos) end = text_.size();
        pos_ = end;
        return text_.substr(start, end - start);
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
};

int32_t decimal(const std::string& token) {
    if (token.empty()) return 0;
    int64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return 0;
    }
    return int32_t(value);
}

}  // namespace

RemoteEntry parseRemoteEntry(const std::string& name, const std::string& longEntry,
                             const RemoteAttributes& attributes) {
    RemoteEntry entry;
    entry.name = name;
    if (attributes.flags & remoteAttr::kSize) entry.size = attributes.size;
    if (attributes.flags & remoteAttr::kTimes) {
        entry.accessTime = uint32_t(attributes.accessTime);
        entry.modifyTime = uint32_t(attributes.modifyTime);
    }
    if (!longEntry.empty()) {
        Tokens tokens(longEntry);
        entry.permissions = tokens.next();
        entry.links = decimal(tokens.next());
        entry.owner = tokens.next();
        entry.group = tokens.next();
    }
    return entry;
}

char remoteEntryType(const std::string& longEntry, const RemoteAttributes& attributes) {
    if (attributes.flags & remoteAttr::kPermissions) {
        switch (attributes.permissions & S_IFMT) {
            case S_IFDIR: return 'd';
            case S_IFREG: return '-';
            case S_IFLNK: return 'l';
            default: return '?';
        }
    }
    if (longEntry.empty()) return '-';
    char first = longEntry[0];
    return first == 'd' || first == '-' || first == 'l' ? first : '?';
}
