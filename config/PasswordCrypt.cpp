#include "config/PasswordCrypt.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "config/FileStore.h"

const char* const kPasswordKeyFileName = "kestrum.pem";

std::string passwordKeyPath(const std::string& configFolder) {
    return joinPath(configFolder, kPasswordKeyFileName);
}

namespace {
constexpr int kGeneratedKeyBits = 2048;

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct EncodeCtxFree {
    void operator()(EVP_ENCODE_CTX* c) const { EVP_ENCODE_CTX_free(c); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// A passphrase-protected key must not make OpenSSL prompt on a console the
// GUI program does not have: refuse it, the key then counts as missing.
int noPassphrase(char*, int, int, void*) { return 0; }

// Keeps only RSA keys whose ciphertext fits the 512-byte buffer.
EVP_PKEY* usableKey(EVP_PKEY* key) {
    if (key && EVP_PKEY_is_a(key, "RSA") && EVP_PKEY_get_size(key) > 0 &&
        EVP_PKEY_get_size(key) <= PasswordKeyPair::kMaxRsaSize)
        return key;
    EVP_PKEY_free(key);
    return nullptr;
}

EVP_PKEY* readPem(const std::string& pem, bool privateKey) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    if (!bio) return nullptr;
    // Each reader skips PEM blocks of other kinds, so the two blocks can
    // stand in either order in the one file.
    EVP_PKEY* key = privateKey ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr)
                               : PEM_read_bio_PUBKEY(bio.get(), nullptr, noPassphrase, nullptr);
    return usableKey(key);
}

// PKCS#1 v1.5 for both directions; for decryption also no "implicit
// rejection" (OpenSSL 3.2 and later would hand back random bytes instead of
// failing on a foreign or damaged text; earlier versions ignore the setting).
CtxPtr rsaContext(EVP_PKEY* key, bool decrypt) {
    CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx) return nullptr;
    if ((decrypt ? EVP_PKEY_decrypt_init(ctx.get()) : EVP_PKEY_encrypt_init(ctx.get())) <= 0)
        return nullptr;
    if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) return nullptr;
    if (decrypt) {
        unsigned int off = 0;
        OSSL_PARAM params[] = {OSSL_PARAM_construct_uint("implicit-rejection", &off),
                               OSSL_PARAM_construct_end()};
        (void)EVP_PKEY_CTX_set_params(ctx.get(), params);
    }
    return ctx;
}

// Standard base64 without line breaks (EVP_EncodeBlock writes one line).
std::string toBase64(const unsigned char* data, size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data, int(size));
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

// Decodes at most `limit` bytes of base64; an invalid character fails the
// whole text. Decoding stops early once `limit` bytes are out, so a text of
// megabytes costs no more than a short one.
bool fromBase64(const std::string& text, size_t limit, std::vector<unsigned char>& out) {
    std::unique_ptr<EVP_ENCODE_CTX, EncodeCtxFree> ctx(EVP_ENCODE_CTX_new());
    if (!ctx) return false;
    EVP_DecodeInit(ctx.get());
    constexpr size_t kChunk = 64;
    // One call decodes the characters it was given plus up to 63 held back
    // from earlier calls: at most (63 + 64) / 4 * 3 = 93 bytes. libcrypto
    // does not know the buffer's size, so the room must cover that case.
    constexpr size_t kRoom = (63 + kChunk) / 4 * 3;
    out.clear();
    bool finished = false;
    for (size_t pos = 0; pos < text.size() && out.size() < limit; pos += kChunk) {
        const size_t n = std::min(kChunk, text.size() - pos);
        const size_t have = out.size();
        out.resize(have + kRoom);
        int got = 0;
        const int rc = EVP_DecodeUpdate(ctx.get(), out.data() + have, &got,
                                        reinterpret_cast<const unsigned char*>(text.data() + pos),
                                        int(n));
        out.resize(have + size_t(got > 0 ? got : 0));
        if (rc < 0) return false;
        if (rc == 0) {
            finished = true;  // padding seen: the rest of the text is not data
            break;
        }
    }
    if (!finished && out.size() < limit) {
        const size_t have = out.size();
        out.resize(have + kRoom);
        int got = 0;
        const int rc = EVP_DecodeFinal(ctx.get(), out.data() + have, &got);
        out.resize(have + size_t(got > 0 ? got : 0));
        if (rc < 0) return false;
    }
    if (out.size() > limit) out.resize(limit);
    return true;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// scrypt's cost: 16 MiB of memory (OpenSSL's cap is 32) and four passes,
// about 0.15 s of one core for each guess at the master password.
constexpr uint64_t kScryptN = uint64_t(1) << 14, kScryptR = 8, kScryptP = 4;
const char kEncryptedKeyBegin[] = "-----BEGIN ENCRYPTED PRIVATE KEY-----";

struct Passphrase {
    const std::string* text;
};

int givePassphrase(char* buffer, int size, int, void* user) {
    const std::string& text = *static_cast<Passphrase*>(user)->text;
    if (size <= 0 || text.size() > size_t(size)) return 0;
    std::copy(text.begin(), text.end(), buffer);
    return int(text.size());
}

// The sealed private key's block: its name ends in neither "PRIVATE KEY"
// nor "PUBLIC KEY", so OpenSSL's key readers (and the openssl tool) pass
// it by as a block of another kind.
const char kSealedKeyName[] = "KESTRUM USER-SEALED KEY";
const char kSealedKeyBegin[] = "-----BEGIN KESTRUM USER-SEALED KEY-----";

// The bytes of a memory BIO; empty when there are none.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 && data ? std::string(data, size_t(size)) : std::string();
}

// The private key's PEM block in the clear, sealed by `sealer` into a
// block of its own.
bool writeSealedKey(BIO* out, EVP_PKEY* privateKey, const UserSealer& sealer) {
    // The secure-memory BIO wipes the clear key when it is freed.
    BioPtr clear(BIO_new(BIO_s_secmem()));
    if (!clear || PEM_write_bio_PrivateKey(clear.get(), privateKey, nullptr, nullptr, 0, nullptr, nullptr) <= 0)
        return false;
    std::string plain = bioText(clear.get()), sealed;
    const bool ok = !plain.empty() && sealer.seal(plain, sealed) && !sealed.empty() &&
                    PEM_write_bio(out, kSealedKeyName, "", reinterpret_cast<const unsigned char*>(sealed.data()),
                                  long(sealed.size())) > 0;
    if (!plain.empty()) OPENSSL_cleanse(&plain[0], plain.size());
    return ok;
}

// The private key of the file's sealed block, opened by `sealer`; null
// without a sealer, without such a block or when the sealer refuses it.
EVP_PKEY* readSealedKey(const std::string& pem, const UserSealer* sealer) {
    if (!sealer) return nullptr;
    BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    while (bio) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long size = 0;
        if (PEM_read_bio(bio.get(), &name, &header, &data, &size) <= 0) return nullptr;
        const bool ours = std::strcmp(name, kSealedKeyName) == 0 && size > 0;
        const std::string sealed = ours ? std::string(reinterpret_cast<const char*>(data), size_t(size)) : "";
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
        if (!ours) continue;
        std::string plain;
        EVP_PKEY* key = sealer->unseal(sealed, plain) ? readPem(plain, true) : nullptr;
        if (!plain.empty()) OPENSSL_cleanse(&plain[0], plain.size());
        return key;
    }
    return nullptr;
}

// The private key, under `master`, sealed by `sealer` or in the clear,
// then the public key.
std::string pemPair(EVP_PKEY* privateKey, EVP_PKEY* publicKey, const std::string& master, const UserSealer* sealer) {
    BioPtr bio(BIO_new(BIO_s_secmem()));
    if (!bio) return {};
    bool written = false;
    if (master.empty() && sealer) {
        written = writeSealedKey(bio.get(), privateKey, *sealer);
    } else if (master.empty()) {
        written = PEM_write_bio_PrivateKey(bio.get(), privateKey, nullptr, nullptr, 0, nullptr, nullptr) > 0;
    } else if (PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(privateKey)) {
        X509_ALGOR* pbe = PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), nullptr, 0, nullptr, kScryptN, kScryptR, kScryptP);
        X509_SIG* sealed = pbe ? PKCS8_set0_pbe(master.data(), int(master.size()), info, pbe) : nullptr;
        if (sealed) {
            written = PEM_write_bio_PKCS8(bio.get(), sealed) > 0;
            X509_SIG_free(sealed);  // owns pbe
        } else {
            X509_ALGOR_free(pbe);
        }
        PKCS8_PRIV_KEY_INFO_free(info);
    }
    return written && PEM_write_bio_PUBKEY(bio.get(), publicKey) > 0 ? bioText(bio.get()) : std::string();
}

struct ErrorQueueGuard {
    // libssh2 shares libcrypto's per-thread error queue: leave it as found.
    ~ErrorQueueGuard() { ERR_clear_error(); }
};
}  // namespace

PasswordKeyPair::PasswordKeyPair(std::string keyFile, const UserSealer* sealer)
    : keyFile_(std::move(keyFile)), sealer_(sealer) {}

PasswordKeyPair::~PasswordKeyPair() {
    EVP_PKEY_free(publicKey_);
    EVP_PKEY_free(privateKey_);
}

void PasswordKeyPair::loadPasswordKeys() {
    if (publicKey_ && privateKey_) return;
    ErrorQueueGuard guard;
    std::string pem;
    if (keyFile_.empty() || !readWholeFile(keyFile_, pem)) return;
    if (!publicKey_) publicKey_ = readPem(pem, false);
    if (!privateKey_) {
        privateKey_ = readPem(pem, true);
        clearOnDisk_ = privateKey_ && sealer_;
        if (!privateKey_) privateKey_ = readSealedKey(pem, sealer_);
    }
    OPENSSL_cleanse(&pem[0], pem.size());
}

bool PasswordKeyPair::isSealed() const {
    std::string pem;
    if (keyFile_.empty() || !readWholeFile(keyFile_, pem)) return false;
    const bool found = pem.find(kSealedKeyBegin) != std::string::npos;
    OPENSSL_cleanse(&pem[0], pem.size());
    return found;
}

std::string PasswordKeyPair::filePem(const std::string& master) const {
    return pemPair(privateKey_, publicKey_, master, sealer_);
}

bool PasswordKeyPair::isProtected() const {
    std::string pem;
    if (keyFile_.empty() || !readWholeFile(keyFile_, pem)) return false;
    const bool found = pem.find(kEncryptedKeyBegin) != std::string::npos;
    OPENSSL_cleanse(&pem[0], pem.size());
    return found;
}

bool PasswordKeyPair::unlock(const std::string& master) {
    if (privateKey_) return true;
    ErrorQueueGuard guard;
    std::string pem;
    if (keyFile_.empty() || !readWholeFile(keyFile_, pem)) return false;
    Passphrase given{&master};
    BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    if (bio) privateKey_ = usableKey(PEM_read_bio_PrivateKey(bio.get(), nullptr, givePassphrase, &given));
    if (!publicKey_) publicKey_ = readPem(pem, false);
    OPENSSL_cleanse(&pem[0], pem.size());
    return privateKey_ != nullptr;
}

bool PasswordKeyPair::setMasterPassword(const std::string& master) {
    loadPasswordKeys();
    if (!privateKey_ || !publicKey_ || keyFile_.empty()) return false;
    ErrorQueueGuard guard;
    std::string pem = filePem(master);
    const bool done = !pem.empty() && writeFileAtomically(keyFile_, pem, 0600);
    if (!pem.empty()) OPENSSL_cleanse(&pem[0], pem.size());
    if (done) clearOnDisk_ = false;
    return done;
}

bool PasswordKeyPair::createPasswordKeys() {
    loadPasswordKeys();
    if (publicKey_ || keyFile_.empty() || fileExists(keyFile_)) return publicKey_ != nullptr;
    ErrorQueueGuard guard;
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(kGeneratedKeyBits));
    if (!key) return false;
    std::string pem = pemPair(key, key, std::string(), sealer_);
    EVP_PKEY_free(key);
    if (pem.empty()) return false;
    bool existed = false;
    (void)createFileExclusively(keyFile_, pem, 0600, existed);
    OPENSSL_cleanse(&pem[0], pem.size());
    // Whether this call or a concurrent one created it, read what is there:
    // only a key that is on disk may protect a password.
    loadPasswordKeys();
    return publicKey_ != nullptr;
}

std::optional<std::string> PasswordKeyPair::encryptPassword(const std::string& password) {
    loadPasswordKeys();
    if (!publicKey_ && !password.empty()) createPasswordKeys();
    if (!publicKey_) return std::nullopt;
    ErrorQueueGuard guard;
    // A key file from before sealing: sealed now, as it is rewritten whole
    // or not at all; on failure it stays as it was and is tried again.
    if (clearOnDisk_ && privateKey_) {
        std::string pem = filePem(std::string());
        if (!pem.empty() && writeFileAtomically(keyFile_, pem, 0600)) clearOnDisk_ = false;
        if (!pem.empty()) OPENSSL_cleanse(&pem[0], pem.size());
    }
    CtxPtr ctx = rsaContext(publicKey_, false);
    if (!ctx) return std::nullopt;
    unsigned char cipher[kMaxRsaSize];
    size_t cipherSize = sizeof cipher;
    static const unsigned char kEmpty = 0;
    const auto* in = password.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(password.data());
    if (EVP_PKEY_encrypt(ctx.get(), cipher, &cipherSize, in, password.size()) <= 0 || cipherSize == 0)
        return std::nullopt;
    return toBase64(cipher, cipherSize);
}

std::optional<std::string> PasswordKeyPair::decryptPassword(const std::string& stored) {
    ErrorQueueGuard guard;
    std::vector<unsigned char> cipher;
    if (!fromBase64(stored, kMaxRsaSize, cipher) || cipher.empty()) return std::nullopt;
    loadPasswordKeys();
    if (!privateKey_) return std::nullopt;
    CtxPtr ctx = rsaContext(privateKey_, true);
    if (!ctx) return std::nullopt;
    unsigned char plain[kMaxRsaSize + 1];
    size_t plainSize = kMaxRsaSize;
    const bool ok = EVP_PKEY_decrypt(ctx.get(), plain, &plainSize, cipher.data(), cipher.size()) > 0 &&
                    plainSize > 0;
    std::optional<std::string> result;
    if (ok) {
        plain[plainSize] = 0;
        result = std::string(reinterpret_cast<const char*>(plain));
    }
    OPENSSL_cleanse(plain, sizeof plain);
    return result;
}
