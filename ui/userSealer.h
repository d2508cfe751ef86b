// The stored passwords' key sealed for the current Windows user with the
// Data Protection API (CryptProtectData, the user's scope, no prompt), the
// UserSealer the engine is handed.
#pragma once
#include "config/PasswordCrypt.h"

class dpapiSealer : public UserSealer {
public:
    bool seal(const std::string& plain, std::string& sealed) const override;
    bool unseal(const std::string& sealed, std::string& plain) const override;
};

// The process's one sealer.
const UserSealer& userSealer();
