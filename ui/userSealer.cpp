#include "ui/userSealer.h"

#include <windows.h>

#include <wincrypt.h>

namespace {
// Ties the sealed bytes to this use: another program of the same user
// calling CryptUnprotectData without it gets nothing.
const char kEntropy[] = "Kestrum stored-password key";

DATA_BLOB blobOf(const char* bytes, size_t size) {
    DATA_BLOB b;
    b.cbData = DWORD(size);
    b.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes));
    return b;
}

DATA_BLOB blobOf(const std::string& bytes) { return blobOf(bytes.data(), bytes.size()); }

// Moves a blob the API allocated into `out`, wiping and freeing it.
void takeBlob(DATA_BLOB& b, std::string& out) {
    out.assign(reinterpret_cast<const char*>(b.pbData), b.cbData);
    SecureZeroMemory(b.pbData, b.cbData);
    LocalFree(b.pbData);
}
}  // namespace

bool dpapiSealer::seal(const std::string& plain, std::string& sealed) const {
    DATA_BLOB in = blobOf(plain), entropy = blobOf(kEntropy, sizeof kEntropy - 1), out{};
    if (!CryptProtectData(&in, L"Kestrum", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
    takeBlob(out, sealed);
    return true;
}

bool dpapiSealer::unseal(const std::string& sealed, std::string& plain) const {
    DATA_BLOB in = blobOf(sealed), entropy = blobOf(kEntropy, sizeof kEntropy - 1), out{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
    takeBlob(out, plain);
    return true;
}

const UserSealer& userSealer() {
    static const dpapiSealer sealer;
    return sealer;
}
