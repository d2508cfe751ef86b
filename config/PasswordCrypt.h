// PasswordKeyPair: protection of stored SSH2 passwords. A password is
// encrypted with the public half of an RSA key pair (PKCS#1 v1.5 padding,
// RFC 8017) and stored as one line of standard base64 (RFC 4648); the
// private half turns it back. The pair lives in one PEM file in the
// configuration folder; when none exists, the first password that has to
// be stored creates a per-user RSA-2048 pair there (mode 0600). A master
// password, when the user sets one, encrypts the private half in that file
// (PKCS#8, AES-256-CBC under a key derived by scrypt from the password and
// a salt of its own), so the file alone turns nothing back. Without a
// master password, a UserSealer handed in by the Win32 side (DPAPI, the
// current user's scope) seals the private half instead; a file whose
// private half is in the clear (written before sealing, or by a run
// without a sealer) keeps working and is sealed the next time a password
// is stored.
#pragma once
#include <optional>
#include <string>

struct evp_pkey_st;  // OpenSSL's EVP_PKEY, kept out of this header

// "kestrum.pem": the private key PEM block followed by the public key in
// SubjectPublicKeyInfo form.
extern const char* const kPasswordKeyFileName;
std::string passwordKeyPath(const std::string& configFolder);

// Seals bytes so that only the same user opens them again. The engine only
// stores what it gives back; how it is done is the platform's affair.
class UserSealer {
public:
    virtual ~UserSealer() = default;
    // False when nothing could be sealed.
    virtual bool seal(const std::string& plain, std::string& sealed) const = 0;
    // False for bytes sealed by another user, or damaged ones.
    virtual bool unseal(const std::string& sealed, std::string& plain) const = 0;
};

class PasswordKeyPair {
public:
    // Ciphertext buffer size: RSA keys above 4096 bits are refused.
    static constexpr int kMaxRsaSize = 512;

    // `sealer` (it must outlive this object) seals the private half when no
    // master password is set; null writes it in the clear.
    explicit PasswordKeyPair(std::string keyFile, const UserSealer* sealer = nullptr);
    ~PasswordKeyPair();
    PasswordKeyPair(const PasswordKeyPair&) = delete;
    PasswordKeyPair& operator=(const PasswordKeyPair&) = delete;

    // Reads the key file unless both keys are already present. A key that is
    // missing (no file, unreadable, not RSA, passphrase-protected) stays
    // absent and the next call tries again. Never creates anything.
    void loadPasswordKeys();

    // loadPasswordKeys; then, only when no file exists at the key path,
    // generates an RSA-2048 pair and creates the file with mode 0600 (it
    // appears complete or not at all, and an existing file is never
    // replaced). True when a public key is available afterwards.
    bool createPasswordKeys();

    // Whether the key file holds its private key under a master password.
    bool isProtected() const;
    // Whether the key file holds its private key sealed for a user.
    bool isSealed() const;
    // Whether stored passwords are kept unread: the private key is under a
    // master password and has not been opened in this process, or it is
    // sealed and this user (or this run, without a sealer) cannot open it.
    // Only the first case is helped by asking for the master password.
    bool isLocked() const { return !privateKey_ && (isProtected() || isSealed()); }
    // Opens the protected private key with `master`. False for a wrong
    // master password, or when the file holds no protected key.
    bool unlock(const std::string& master);
    // Rewrites the key file with the private key under `master` (a fresh
    // salt each time), or in the clear when `master` is empty. Needs the
    // private key (unlocked when protected); false, with the file as it
    // was, without it or when the file cannot be replaced whole. With an
    // empty `master` and a sealer the private key is sealed, and a sealer
    // that fails leaves the file as it was.
    bool setMasterPassword(const std::string& master);

    bool hasPublicKey() const { return publicKey_ != nullptr; }
    bool hasPrivateKey() const { return privateKey_ != nullptr; }
    const std::string& keyFile() const { return keyFile_; }

    // The stored text of `password` (its bytes, no terminator), or nothing:
    // no public key, a key above 4096 bits, or a password longer than the
    // RSA size minus 11. A non-empty password creates the key file when
    // there is none; an empty one never does (it would read back empty
    // either way). Random padding: two calls give two different texts.
    std::optional<std::string> encryptPassword(const std::string& password);

    // The password bytes up to the first NUL, or nothing: text that is not
    // base64, no private key, a text made with another key, a damaged text,
    // or an encrypted empty password. Never creates a key file.
    std::optional<std::string> decryptPassword(const std::string& stored);

private:
    // The key file's text for the keys held, the private key under
    // `master`, else sealed when there is a sealer; empty on failure.
    std::string filePem(const std::string& master) const;

    std::string keyFile_;
    const UserSealer* sealer_;
    // The private key was read in the clear although a sealer is at hand.
    bool clearOnDisk_ = false;
    evp_pkey_st* publicKey_ = nullptr;
    evp_pkey_st* privateKey_ = nullptr;
};
