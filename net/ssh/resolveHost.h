// resolveHost: a host name to its IPv4 addresses, shared by the SSH2 shell
// worker and the SFTP explorer. IPv4 only: a name with nothing but IPv6
// addresses counts as not found.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Any thread. A dotted IPv4 address (as inet_addr reads it) gives itself;
// any other name is looked up (gethostbyname_r), and every IPv4 address it
// has except 255.255.255.255 is collected, in the resolver's order (the
// callers use the first). Addresses are in network byte order. False when
// none was found.
[[nodiscard]] bool resolveHost(const std::string& name, std::vector<uint32_t>& addresses);
