// KnownHosts: the host keys the user has trusted, kept in an OpenSSH
// known_hosts file and read through libssh2's knownhost API, and the key
// fingerprints as OpenSSH prints them. Lines this code cannot parse
// (markers, unknown key types, comments) are never lost: the file is
// changed by copying it line by line and renaming a complete new copy over
// it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HostKey {
    int32_t type = 0;  // LIBSSH2_HOSTKEY_TYPE_*
    std::string blob;  // the public key as the server sent it (SSH wire form)
};

// Known: the key is on file. Unknown: nothing is on file for the host.
// Changed: another key of the same type is on file. OtherType: keys are on
// file for the host, but none of the offered key's type - what a server in
// the middle that offers a type the user never stored would cause.
enum class HostKeyStatus { Known, Unknown, Changed, OtherType };

// One key on file for a host.
struct StoredHostKey {
    std::string typeName;  // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa", ...
    std::string blob;      // SSH wire form
};

struct HostKeyLookup {
    HostKeyStatus status = HostKeyStatus::Unknown;
    std::string storedBlob;     // Changed: the key on file
    std::vector<StoredHostKey> storedKeys;  // OtherType: every key on file for the host
    bool fileReadable = true;   // false: the file exists but could not be read
};

// The name a host has in the file, as OpenSSH writes it: "host" for port 22,
// "[host]:port" otherwise. A dotted IPv4 address (inet_addr) in its
// canonical form, which is the address actually contacted; other names in
// lower case.
std::string knownHostName(const std::string& host, uint16_t port);

// OpenSSH's name of the key type, read from the key itself ("ssh-ed25519",
// "ssh-rsa", "ecdsa-sha2-nistp256", ...); empty for a malformed key.
std::string hostKeyTypeName(const std::string& blob);

// "SHA256:" and the unpadded base64 of the key's SHA-256, as ssh-keygen -l
// prints it.
std::string sha256Fingerprint(const std::string& blob);

// Any thread. The keys on file for name, in file order: plain and hashed
// ("|1|salt|hash") host names, entries naming several hosts; lines with a
// marker ("@revoked", "@cert-authority") and lines libssh2 cannot read are
// not keys of the host. Empty for a missing or unreadable file.
std::vector<StoredHostKey> storedHostKeys(const std::string& file, const std::string& name);

// The libssh2 host-key method preference (LIBSSH2_METHOD_HOSTKEY) that puts
// the methods of the stored key types first, in file order, and then every
// method of `defaults` (libssh2's own comma-separated order) not named yet.
// A stored "ssh-rsa" key is checked with any of its signature methods.
// `defaults` unchanged when nothing is stored.
std::string hostKeyMethodPreference(const std::vector<StoredHostKey>& stored,
                                    const std::string& defaults);

// Any thread. Looks the key up under name in file; a missing file knows
// nothing. Changed: the file holds another key of the same type for name.
// OtherType: it holds keys for name, none of the key's type.
HostKeyLookup lookUpHostKey(const std::string& file, const std::string& name, const HostKey& key);

// Any thread (one writer at a time inside the process). Adds the line
// "name type base64" to file, creating the file (mode 0600) and its folder
// when missing. With replace, the entries of the same type for name are
// dropped first; every other line stays exactly as it was. The new file is
// written beside the old one and renamed over it. False when nothing was
// changed: the file could not be read or written, the key type is unknown,
// or the name cannot be written into the file's format.
bool storeHostKey(const std::string& file, const std::string& name, const HostKey& key,
                  bool replace);
