// SocksHandshake: SOCKS 4/4a and 5 CONNECT requests, parsed as they arrive.
#include "net/ssh/SocksHandshake.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

constexpr uint8_t kConnect = 1;
constexpr uint8_t kNoAuthentication = 0;
constexpr uint8_t kNoAcceptableMethod = 0xFF;
// SOCKS 5 replies (RFC 1928, 6).
constexpr uint8_t kSucceeded = 0, kGeneralFailure = 1, kConnectionRefused = 5, kCommandNotSupported = 7,
                  kAddressTypeNotSupported = 8;
// SOCKS 4 replies.
constexpr uint8_t kGranted = 0x5A, kRejected = 0x5B;

uint8_t at(const std::string& s, size_t i) { return uint8_t(s[i]); }

std::string socks5Reply(uint8_t code) {
    return std::string{char(5), char(code), char(0), char(1), char(0), char(0), char(0), char(0), char(0), char(0)};
}

}  // namespace

SocksHandshake::Step SocksHandshake::take(const uint8_t* bytes, size_t length, std::string& reply) {
    reply.clear();
    in_.append(reinterpret_cast<const char*>(bytes), length);
    if (in_.empty()) return Step::More;
    if (version_ == 0) {
        version_ = at(in_, 0);
        if (version_ != 4 && version_ != 5) return Step::Refuse;  // not SOCKS: nothing to answer
    }
    Step step = version_ == 4 ? parse4(reply) : parse5(reply);
    if (step == Step::More && in_.size() > kMaxRequestBytes) {
        reply = version_ == 4 ? failureReply(false) : socks5Reply(kGeneralFailure);
        return Step::Refuse;
    }
    return step;
}

// VN 4, CD 1, DSTPORT, DSTIP, USERID, NUL; SOCKS 4a: DSTIP 0.0.0.x (x not
// 0) and after the user's NUL the host name and a NUL.
SocksHandshake::Step SocksHandshake::parse4(std::string& reply) {
    if (in_.size() < 9) return Step::More;
    size_t userEnd = in_.find('\0', 8);
    if (userEnd == std::string::npos) return Step::More;
    if (at(in_, 1) != kConnect) {
        reply = failureReply(false);
        return Step::Refuse;
    }
    port_ = uint16_t(at(in_, 2) << 8 | at(in_, 3));
    const bool named = at(in_, 4) == 0 && at(in_, 5) == 0 && at(in_, 6) == 0 && at(in_, 7) != 0;
    if (named) {
        size_t nameEnd = in_.find('\0', userEnd + 1);
        if (nameEnd == std::string::npos) return Step::More;
        host_ = in_.substr(userEnd + 1, nameEnd - userEnd - 1);
        used_ = nameEnd + 1;
    } else {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, in_.data() + 4, text, sizeof text);
        host_ = text;
        used_ = userEnd + 1;
    }
    if (host_.empty() || port_ == 0) {
        reply = failureReply(false);
        return Step::Refuse;
    }
    return Step::Connect;
}

SocksHandshake::Step SocksHandshake::parse5(std::string& reply) {
    if (!methodChosen_) {
        // VER 5, NMETHODS, METHODS
        if (in_.size() < 2) return Step::More;
        const size_t count = at(in_, 1);
        if (in_.size() < 2 + count) return Step::More;
        bool plain = false;
        for (size_t i = 0; i < count; ++i) plain = plain || at(in_, 2 + i) == kNoAuthentication;
        if (!plain) {
            reply = std::string{char(5), char(kNoAcceptableMethod)};
            return Step::Refuse;
        }
        reply = std::string{char(5), char(kNoAuthentication)};
        methodChosen_ = true;
        used_ = 2 + count;
    }
    // VER 5, CMD, RSV, ATYP, DST.ADDR, DST.PORT
    const size_t start = used_;
    if (in_.size() < start + 5) return Step::More;
    if (at(in_, start) != 5) {
        reply += socks5Reply(kGeneralFailure);
        return Step::Refuse;
    }
    const uint8_t command = at(in_, start + 1), type = at(in_, start + 3);
    size_t addressEnd;
    if (type == 1) {
        addressEnd = start + 4 + 4;
    } else if (type == 3) {
        addressEnd = start + 5 + at(in_, start + 4);
    } else if (type == 4) {
        addressEnd = start + 4 + 16;
    } else {
        reply += socks5Reply(kAddressTypeNotSupported);
        return Step::Refuse;
    }
    if (in_.size() < addressEnd + 2) return Step::More;
    if (command != kConnect) {
        reply += socks5Reply(kCommandNotSupported);
        return Step::Refuse;
    }
    if (type == 3) {
        host_ = in_.substr(start + 5, addressEnd - start - 5);
        // A name with a NUL in it would reach the server cut short.
        if (host_.find('\0') != std::string::npos) host_.clear();
    } else {
        char text[INET6_ADDRSTRLEN];
        inet_ntop(type == 1 ? AF_INET : AF_INET6, in_.data() + start + 4, text, sizeof text);
        host_ = text;
    }
    port_ = uint16_t(at(in_, addressEnd) << 8 | at(in_, addressEnd + 1));
    used_ = addressEnd + 2;
    if (host_.empty() || port_ == 0) {
        reply += socks5Reply(kGeneralFailure);
        return Step::Refuse;
    }
    return Step::Connect;
}

std::string SocksHandshake::successReply() const {
    if (version_ == 4) return std::string{char(0), char(kGranted), char(0), char(0), char(0), char(0), char(0), char(0)};
    return socks5Reply(kSucceeded);
}

std::string SocksHandshake::failureReply(bool refused) const {
    if (version_ == 4) return std::string{char(0), char(kRejected), char(0), char(0), char(0), char(0), char(0), char(0)};
    return socks5Reply(refused ? kConnectionRefused : kGeneralFailure);
}
