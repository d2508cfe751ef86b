/*
 * Turns the values of one saved PuTTY session into a SessionInfo and tells PuTTY key files from
 * others. puttySession picks a branch by protocol and reads each value through small lookup
 * helpers, which let an absent or unusable value fall back to a default. It refuses a session
 * before writing any field, so a failed call leaves a default SessionInfo and a reason. The name
 * decoder and the key file test stand apart and share no state with it.
 */
#include "config/PuttyImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The fallback is for an absent value only; one stored as an empty string comes back empty.
std::string textOr(const PuttyValues& v, const char* name, const std::string& fallback = {}) {
    auto it = v.text.find(name);
    return it == v.text.end() ? fallback : it->second;
}

bool numberOf(const PuttyValues& v, const char* name, uint32_t& out) {
    auto it = v.number.find(name);
    if (it == v.number.end()) return false;
    out = it->second;
    return true;
}

// The range is tested before the cast, which would otherwise wrap: 65558 would turn into 22.
uint16_t portOr(const PuttyValues& v, uint16_t fallback) {
    uint32_t port = 0;
    return numberOf(v, "PortNumber", port) && port > 0 && port <= 65535 ? uint16_t(port) : fallback;
}
}  // namespace

std::string puttySessionName(const std::string& keyName) {
    std::string out;
    for (size_t i = 0; i < keyName.size(); ++i) {
        // Only a '%' with two hex digits after it is an escape: "%20" gives 2 * 16 + 0 = 32, a
        // blank. A '%' near the end or before other characters is kept as it is.
        if (keyName[i] == '%' && i + 2 < keyName.size() && hexValue(keyName[i + 1]) >= 0 &&
            hexValue(keyName[i + 2]) >= 0) {
            out += char(hexValue(keyName[i + 1]) * 16 + hexValue(keyName[i + 2]));
            i += 2;
        } else {
            out += keyName[i];
        }
    }
    return out;
}

bool puttySession(const PuttyValues& v, SessionInfo& out, std::string& why) {
    const std::string protocol = textOr(v, "Protocol", "ssh");
    out = SessionInfo();
    if (protocol == "serial") {
        const std::string line = textOr(v, "SerialLine");
        const char* digits = line.size() > 3 && (line.compare(0, 3, "COM") == 0 || line.compare(0, 3, "com") == 0)
                                 ? line.c_str() + 3
                                 : nullptr;
        char* end = nullptr;
        const long com = digits ? std::strtol(digits, &end, 10) : 0;
        // *end must be the terminator, so "COM7" gives 7 while "COM7x" is refused, as is a number
        // outside 1 to 255.
        if (!digits || *end || com < 1 || com > 255) {
            why = "serial line \"" + line + "\" is no COM port";
            return false;
        }
        out.protocol = ProtocolKind::Serial;
        out.com = uint16_t(com);
        uint32_t n = 0;
        // Each setting is taken only when present and in range, else SessionInfo's default stays.
        // Three half stop bits become 3 - 2 = 1, the code for one and a half.
        if (numberOf(v, "SerialSpeed", n) && n > 0) out.baudrate = n;
        if (numberOf(v, "SerialDataBits", n) && n >= 5 && n <= 8) out.databits = uint16_t(n);
        // PuTTY counts stop bits in halves.
        if (numberOf(v, "SerialStopHalfbits", n) && n >= 2 && n <= 4) out.stopbits = uint16_t(n - 2);
        // PuTTY's parity numbers are the DCB's.
        if (numberOf(v, "SerialParity", n) && n <= 4) out.parity = uint16_t(n);
        return true;
    }
    if (protocol != "ssh" && protocol != "telnet") {
        why = "protocol \"" + protocol + "\" has no session kind here";
        return false;
    }
    std::string host = textOr(v, "HostName");
    std::string user = textOr(v, "UserName");
    // "user@host" in the host field names the user as well.
    if (const size_t at = host.rfind('@'); at != std::string::npos) {
        // The split is at the last '@', so "me@corp@box" gives user "me@corp" and host "box". A
        // stored UserName wins, but the host is cut either way.
        if (user.empty()) user = host.substr(0, at);
        host = host.substr(at + 1);
    }
    if (host.empty()) {
        why = "no host name";
        return false;
    }
    // PuTTY announces "xterm" unless told otherwise and draws 256 colours:
    // xterm-256color is the nearest of the two types here; any other name
    // keeps the default.
    out.terminalType = textOr(v, "TerminalType", "xterm").rfind("xterm", 0) == 0 ? kTerminalXterm256 : kTerminalLinux;
    if (protocol == "telnet") {
        out.protocol = ProtocolKind::Telnet;
        out.telnetHost = host;
        out.telnetPort = portOr(v, 23);
        return true;
    }
    out.protocol = ProtocolKind::SSH2;
    out.sshHost = host;
    out.sshPort = portOr(v, 22);
    out.user = user;
    out.keyFile = textOr(v, "PublicKeyFile");
    return true;
}

bool isPuttyKeyFile(const std::string& nativePath) {
    static const char kFirstLine[] = "PuTTY-User-Key-File-";
    constexpr size_t kLength = sizeof kFirstLine - 1;
    // O_NONBLOCK lets the open of a FIFO without a writer return at once instead of waiting.
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        char head[kLength] = {};
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        const ssize_t got = regular ? ::read(fd, head, kLength) : -1;
        ::close(fd);
        // Once the file could be read its content decides, so a short file or another format is
        // false even when named ".ppk".
        if (got >= 0) return size_t(got) == kLength && std::memcmp(head, kFirstLine, kLength) == 0;
    }
    const size_t n = nativePath.size();
    // Setting bit 0x20 folds ASCII capitals to small letters: 'P' is 0x50 and becomes 0x70, 'p'.
    return n >= 4 && nativePath[n - 4] == '.' && (nativePath[n - 3] | 0x20) == 'p' &&
           (nativePath[n - 2] | 0x20) == 'p' && (nativePath[n - 1] | 0x20) == 'k';
}
