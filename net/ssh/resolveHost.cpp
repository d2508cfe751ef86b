// resolveHost: inet_addr first, then the resolver. gethostbyname_r rather
// than gethostbyname: several workers may resolve at the same time, and the
// classic call returns a static buffer.
#include "net/ssh/resolveHost.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

bool resolveHost(const std::string& name, std::vector<uint32_t>& addresses) {
    addresses.clear();
    // A NUL inside the name would make the C calls see a shorter one.
    if (name.find('\0') != std::string::npos) return false;

    in_addr_t literal = inet_addr(name.c_str());
    if (literal != INADDR_NONE) {
        addresses.push_back(literal);
        return true;
    }

    hostent entry{};
    hostent* found = nullptr;
    int error = 0;
    std::vector<char> scratch(2048);
    while (gethostbyname_r(name.c_str(), &entry, scratch.data(), scratch.size(), &found, &error) ==
               ERANGE &&
           scratch.size() < (1u << 20))
        scratch.resize(scratch.size() * 2);
    if (found == nullptr || found->h_addrtype != AF_INET || found->h_length != 4) return false;
    for (char** address = found->h_addr_list; *address != nullptr; ++address) {
        uint32_t value;
        std::memcpy(&value, *address, sizeof value);
        if (value != INADDR_NONE) addresses.push_back(value);
    }
    return !addresses.empty();
}
