// KnownHosts: lookups through a libssh2 knownhost collection filled line by
// line (one line it cannot parse does not hide the lines after it), and
// updates as a line-by-line copy of the file renamed over the original.
#include "net/ssh/KnownHosts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh2.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

// libssh2 hangs every knownhost collection off a session; a private one
// that never connects serves for reading and formatting lines.
class KnownHostList {
public:
    KnownHostList() {
        session_ = libssh2_session_init();
        if (session_ != nullptr) hosts_ = libssh2_knownhost_init(session_);
    }
    ~KnownHostList() {
        if (hosts_ != nullptr) libssh2_knownhost_free(hosts_);
        if (session_ != nullptr) libssh2_session_free(session_);
    }
    KnownHostList(const KnownHostList&) = delete;
    KnownHostList& operator=(const KnownHostList&) = delete;

    bool usable() const { return hosts_ != nullptr; }
    LIBSSH2_KNOWNHOSTS* hosts() const { return hosts_; }

    // One line of the file, without its line break. False: not an entry
    // libssh2 understands (comments and blank lines are not entries either).
    bool add(const std::string& line) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') return false;
        return libssh2_knownhost_readline(hosts_, line.data(), line.size(),
                                          LIBSSH2_KNOWNHOST_FILE_OPENSSH) == 0;
    }

    int check(const std::string& name, const HostKey& key, libssh2_knownhost** found) {
        return libssh2_knownhost_check(hosts_, name.c_str(), key.blob.data(), key.blob.size(),
                                       LIBSSH2_KNOWNHOST_TYPE_PLAIN |
                                           LIBSSH2_KNOWNHOST_KEYENC_RAW | knownHostType(key.type),
                                       found);
    }

    static int knownHostType(int32_t hostKeyType) {
        switch (hostKeyType) {
        case LIBSSH2_HOSTKEY_TYPE_RSA:
            return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
        case LIBSSH2_HOSTKEY_TYPE_DSS:
            return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
            return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
            return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
            return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
        case LIBSSH2_HOSTKEY_TYPE_ED25519:
            return LIBSSH2_KNOWNHOST_KEY_ED25519;
        default:
            return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
        }
    }

private:
    LIBSSH2_SESSION* session_ = nullptr;
    LIBSSH2_KNOWNHOSTS* hosts_ = nullptr;
};

// The whole file; a missing file reads as empty. False on any other error.
bool readWholeFile(const std::string& path, std::string& text) {
    text.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    char chunk[8192];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return false;
        }
        text.append(chunk, size_t(n));
    }
    close(fd);
    return true;
}

// Lines without their "\n" (a "\r" before it is kept: libssh2 skips it as
// trailing space, and the copy keeps the file's own line ends).
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Writes a complete new copy beside the file and renames it over the file,
// so a reader sees the old file or the new one, never a part.
bool replaceFile(const std::string& path, const std::string& text) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    mode_t mode = 0600;
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;

    std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = fchmod(fd, mode) == 0 && writeAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

// A name that would break the line format or act as a pattern to OpenSSH.
bool writableName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7f || c == ',' || c == '#' || c == '|' || c == '*' || c == '?' ||
            c == '!')
            return false;
    return true;
}

// The line without name in its plain host list; empty when nothing of the
// line is left (a hashed entry names one host only).
std::string withoutName(const std::string& line, const std::string& name) {
    size_t start = line.find_first_not_of(" \t");
    size_t end = line.find_first_of(" \t", start);
    if (start == std::string::npos || end == std::string::npos) return std::string();
    std::string hosts = line.substr(start, end - start);
    if (hosts.compare(0, 3, "|1|") == 0) return std::string();
    std::string kept;
    size_t from = 0;
    while (from <= hosts.size()) {
        size_t comma = hosts.find(',', from);
        if (comma == std::string::npos) comma = hosts.size();
        std::string one = hosts.substr(from, comma - from);
        if (one != name && !one.empty()) kept += (kept.empty() ? "" : ",") + one;
        from = comma + 1;
    }
    if (kept.empty()) return std::string();
    return line.substr(0, start) + kept + line.substr(end);
}

std::string base64(const unsigned char* bytes, size_t length) {
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes, int(length));
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

std::string unbase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::string();
    std::string bytes(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&bytes[0]),
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return std::string();
    size_t padding = text[text.size() - 1] == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    bytes.resize(size_t(n) - padding);
    return bytes;
}

std::mutex gWriteLock;  // one read-modify-write of a known-hosts file at a time

// LIBSSH2_HOSTKEY_TYPE_* of an OpenSSH key type name.
int32_t hostKeyTypeOf(const std::string& typeName) {
    if (typeName == "ssh-ed25519") return LIBSSH2_HOSTKEY_TYPE_ED25519;
    if (typeName == "ecdsa-sha2-nistp256") return LIBSSH2_HOSTKEY_TYPE_ECDSA_256;
    if (typeName == "ecdsa-sha2-nistp384") return LIBSSH2_HOSTKEY_TYPE_ECDSA_384;
    if (typeName == "ecdsa-sha2-nistp521") return LIBSSH2_HOSTKEY_TYPE_ECDSA_521;
    if (typeName == "ssh-rsa") return LIBSSH2_HOSTKEY_TYPE_RSA;
    if (typeName == "ssh-dss") return LIBSSH2_HOSTKEY_TYPE_DSS;
    return LIBSSH2_HOSTKEY_TYPE_UNKNOWN;
}

// The keys of name among the lines of a known-hosts file. Whether a line
// names the host is left to libssh2, as for the lookup itself, so hashed
// names and "[host]:port" forms are matched the same way: the line's own
// key is checked against a list that holds only that line.
std::vector<StoredHostKey> keysOf(const std::string& text, const std::string& name) {
    std::vector<StoredHostKey> keys;
    for (const std::string& line : splitLines(text)) {
        std::istringstream fields(line);
        std::string hosts, typeName, encoded;
        fields >> hosts >> typeName >> encoded;
        if (hosts.empty() || hosts[0] == '#' || hosts[0] == '@') continue;
        HostKey key{hostKeyTypeOf(typeName), unbase64(encoded)};
        if (key.type == LIBSSH2_HOSTKEY_TYPE_UNKNOWN || key.blob.empty()) continue;
        KnownHostList one;
        if (one.usable() && one.add(line) &&
            one.check(name, key, nullptr) == LIBSSH2_KNOWNHOST_CHECK_MATCH)
            keys.push_back({typeName, key.blob});
    }
    return keys;
}

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) items.push_back(item);
    return items;
}

}  // namespace

std::string knownHostName(const std::string& host, uint16_t port) {
    std::string name;
    in_addr_t literal = inet_addr(host.c_str());
    if (literal != INADDR_NONE) {
        char text[INET_ADDRSTRLEN];
        in_addr address{};
        address.s_addr = literal;
        name = inet_ntop(AF_INET, &address, text, sizeof text) != nullptr ? text : host;
    } else {
        name = host;
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (port == 22) return name;
    return "[" + name + "]:" + std::to_string(port);
}

std::string hostKeyTypeName(const std::string& blob) {
    // SSH wire form: uint32 length, then the type name (RFC 4253, 6.6).
    if (blob.size() < 4) return std::string();
    uint32_t length = (uint32_t(uint8_t(blob[0])) << 24) | (uint32_t(uint8_t(blob[1])) << 16) |
                      (uint32_t(uint8_t(blob[2])) << 8) | uint32_t(uint8_t(blob[3]));
    if (length == 0 || length > 64 || length > blob.size() - 4) return std::string();
    std::string name = blob.substr(4, length);
    for (unsigned char c : name)
        if (c <= 0x20 || c >= 0x7f) return std::string();
    return name;
}

std::string sha256Fingerprint(const std::string& blob) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(blob.data(), blob.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return std::string();
    std::string text = base64(digest, length);
    while (!text.empty() && text.back() == '=') text.pop_back();  // OpenSSH prints no padding
    return "SHA256:" + text;
}

std::vector<StoredHostKey> storedHostKeys(const std::string& file, const std::string& name) {
    std::string text;
    if (file.empty() || !readWholeFile(file, text)) return {};
    return keysOf(text, name);
}

std::string hostKeyMethodPreference(const std::vector<StoredHostKey>& stored,
                                    const std::string& defaults) {
    const std::vector<std::string> known = splitList(defaults);
    std::vector<std::string> order;
    auto add = [&](const std::string& method) {
        if (std::find(known.begin(), known.end(), method) != known.end() &&
            std::find(order.begin(), order.end(), method) == order.end())
            order.push_back(method);
    };
    for (const StoredHostKey& key : stored) {
        if (key.typeName == "ssh-rsa") {
            // One RSA key signs with any of these; the strongest goes first.
            add("rsa-sha2-512");
            add("rsa-sha2-256");
        }
        add(key.typeName);
    }
    if (order.empty()) return defaults;
    for (const std::string& method : known) add(method);
    std::string list;
    for (const std::string& method : order) list += (list.empty() ? "" : ",") + method;
    return list;
}

HostKeyLookup lookUpHostKey(const std::string& file, const std::string& name, const HostKey& key) {
    HostKeyLookup result;
    std::string text;
    if (file.empty()) return result;
    if (!readWholeFile(file, text)) {
        result.fileReadable = false;
        return result;
    }
    KnownHostList list;
    if (!list.usable()) return result;
    for (const std::string& line : splitLines(text)) list.add(line);
    libssh2_knownhost* found = nullptr;
    switch (list.check(name, key, &found)) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH:
        result.status = HostKeyStatus::Known;
        break;
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH:
        result.status = HostKeyStatus::Changed;
        if (found != nullptr && found->key != nullptr) result.storedBlob = unbase64(found->key);
        break;
    default:
        result.storedKeys = keysOf(text, name);
        if (!result.storedKeys.empty()) result.status = HostKeyStatus::OtherType;
        break;
    }
    return result;
}

bool storeHostKey(const std::string& file, const std::string& name, const HostKey& key,
                  bool replace) {
    if (file.empty() || !writableName(name)) return false;
    int type = KnownHostList::knownHostType(key.type);
    if (type == LIBSSH2_KNOWNHOST_KEY_UNKNOWN || key.blob.empty()) return false;

    KnownHostList fresh;
    libssh2_knownhost* entry = nullptr;
    if (!fresh.usable() ||
        libssh2_knownhost_addc(fresh.hosts(), name.c_str(), nullptr, key.blob.data(),
                               key.blob.size(), nullptr, 0,
                               LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | type,
                               &entry) != 0)
        return false;
    std::vector<char> line(name.size() + 4 * key.blob.size() + 128);
    size_t lineLength = 0;
    if (libssh2_knownhost_writeline(fresh.hosts(), entry, line.data(), line.size(), &lineLength,
                                    LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
        return false;

    std::lock_guard<std::mutex> guard(gWriteLock);
    std::string text;
    if (!readWholeFile(file, text)) return false;  // never overwrite what could not be read
    std::string updated;
    for (const std::string& old : splitLines(text)) {
        std::string kept = old;
        if (replace) {
            // An entry for this name and key type: it is what is replaced.
            KnownHostList one;
            int found = one.usable() && one.add(old) ? one.check(name, key, nullptr)
                                                     : LIBSSH2_KNOWNHOST_CHECK_NOTFOUND;
            if (found == LIBSSH2_KNOWNHOST_CHECK_MISMATCH ||
                found == LIBSSH2_KNOWNHOST_CHECK_MATCH) {
                kept = withoutName(old, name);
                if (kept.empty()) continue;
            }
        }
        updated += kept;
        updated += '\n';
    }
    // Every kept line ends with a line break now, also a last line that had
    // none: the new entry goes on a line of its own.
    updated.append(line.data(), lineLength);
    return replaceFile(file, updated);
}
