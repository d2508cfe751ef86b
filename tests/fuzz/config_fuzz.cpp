// libFuzzer target for the configuration reader: any bytes go through
// loadSettingsFromMemory (encoding detection, parsing, the reading rules,
// password decryption with a test key). An accepted document must also
// survive the writer: two write/read cycles give back the first document
// (two, because each cycle reverses the children of every group).
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/ConfigFile.h"
#include "config/PasswordCrypt.h"

namespace {
std::string cycle(const std::string& doc, const ConfigContext& ctx) {
    GlobalSettings s;
    if (!loadSettingsFromMemory(s, doc.data(), doc.size(), ctx)) __builtin_trap();
    return settingsDocument(s, ctx);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PasswordKeyPair keys(KESTRUM_FUZZ_KEY);
    ConfigContext reading;
    reading.dpiY = 96;
    reading.keys = &keys;
    GlobalSettings settings;
    if (!loadSettingsFromMemory(settings, data, size, reading)) return 0;

    ConfigContext plain;  // no keys: passwords are not written back
    plain.dpiY = 96;
    const std::string first = settingsDocument(settings, plain);
    if (cycle(cycle(first, plain), plain) != first) __builtin_trap();
    return 0;
}
