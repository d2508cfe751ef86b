// listing_fuzz: one directory entry as a server may send it (name, long
// entry, attributes) through the listing parse, the walk type, the local
// name mapping and the free-name step. Beyond not crashing, it checks the
// promises the transfers rely on: a mapped name is one literal name under
// the target folder, and a free name always differs from the old one.
//
// Input: 8 bytes of attribute flags and mode, then the name and the long
// entry separated by a zero byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "explorer/RemoteEntry.h"
#include "explorer/TransferNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    RemoteAttributes attrs;
    attrs.flags = data[0];
    attrs.size = uint64_t(data[1]) << 40 | data[2];
    std::memcpy(&attrs.permissions, data + 4, 4);
    attrs.accessTime = data[3];
    attrs.modifyTime = data[3] << 8;
    std::string rest(reinterpret_cast<const char*>(data + 8), size - 8);
    size_t cut = rest.find('\0');
    std::string name = rest.substr(0, cut);
    std::string longEntry = cut == std::string::npos ? std::string() : rest.substr(cut + 1);

    RemoteEntry entry = parseRemoteEntry(name, longEntry, attrs);
    if (entry.name != name || entry.links < 0) std::abort();
    char type = remoteEntryType(longEntry, attrs);
    if (type != 'd' && type != '-' && type != 'l' && type != '?') std::abort();

    std::string local = localNameFor(name);
    if (!local.empty()) {
        const std::string root = "C:\\dl";
        if (!liesUnder(root, root + "\\" + local)) std::abort();
        if (local.find_first_of("\\/:") != std::string::npos) std::abort();
    }
    for (char separator : {'/', '\\'}) {
        std::string next = uniqueName(name, separator);
        if (next == name) std::abort();
    }
    return 0;
}
