// The configuration file "kestrum.conf": its XML schema, loadSettings and
// saveSettings over GlobalSettings, the companion "kestrum.conf.tmp" that
// an interrupted save leaves behind, and the text forms of its values.
// The Win32 side supplies the folder, the ANSI code page and the screen DPI
// through ConfigContext; everything here is plain C++ and POSIX.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "config/GlobalSettings.h"

class AnsiCodec;
class PasswordKeyPair;

extern const char* const kConfigFileName;       // "kestrum.conf"
extern const char* const kConfigCompanionName;  // "kestrum.conf.tmp"

struct ConfigContext {
    // The configuration folder as a UTF-8 Unix path (the shell converts
    // %APPDATA%\Kestrum). Empty: nothing is read and nothing is written.
    std::string folder;
    // The thread's ANSI code page for host and user names. Null: the
    // Windows-1252 stand-in.
    const AnsiCodec* codec = nullptr;
    // Vertical screen DPI for the font height; 0 or less means no screen
    // device context, and the height then keeps its previous value.
    int32_t dpiY = 0;
    // Stored-password protection. Null: passwords are neither read nor
    // written.
    PasswordKeyPair* keys = nullptr;
};

// A configuration file that exists but could not be read, and where it
// went. Such a file is moved out of the way before anything is written,
// because the next save would replace it with defaults.
struct UnreadableConfig {
    std::string path;    // where it was
    std::string keptAs;  // where it is now; empty when it could not be moved
    int error = 0;       // errno of the failed move
};

// What loadSettings found.
struct LoadReport {
    bool read = false;  // the settings came from "kestrum.conf" or its companion
    std::vector<UnreadableConfig> unreadable;
    // False when a file that could not be read is still in the place a save
    // would write to: the program must not save then.
    bool mayWrite() const;
};

// Fills `settings` (default-constructed) from "kestrum.conf", or from the
// companion when the file cannot be read or parsed. Never fails: whatever
// cannot be read keeps its default. Never creates a key file. When neither
// file could be read, each of them that exists (as anything: a cut-short
// file, noise, a folder) is renamed beside itself with ".unreadable-" and
// the local time of `now` (YYYYMMDD-HHMMSS) appended, never over an
// earlier one.
LoadReport loadSettings(GlobalSettings& settings, const ConfigContext& context,
                        std::time_t now = std::time(nullptr));

// Writes the whole record: the companion first (flushed to disk, written
// through a private temporary file so it is complete or absent), then
// renamed over "kestrum.conf". True when "kestrum.conf" was replaced; the
// program ignores the result (failures are silent, the previous file stays).
bool saveSettings(const GlobalSettings& settings, const ConfigContext& context);

// One load attempt over bytes already in memory (the fuzz target and tests
// enter here). True when the document was accepted (well-formed, one root
// "Kestrum") and applied to `settings`; false leaves `settings` untouched.
bool loadSettingsFromMemory(GlobalSettings& settings, const void* data, size_t size,
                            const ConfigContext& context);

// One group of saved sessions (and everything in it) as a document of its
// own in this file's format: "Kestrum", "Session", then the group. No
// password is ever written into it.
std::string groupDocument(const SessionTreeNode& group, const ConfigContext& context);
// The group such a document holds, read as the file's own groups are and
// without its passwords; null when the text is not such a document.
std::unique_ptr<SessionTreeNode> groupFromDocument(const void* data, size_t size, const ConfigContext& context);

// The exact UTF-8 text saveSettings writes for `settings`.
std::string settingsDocument(const GlobalSettings& settings, const ConfigContext& context);

// Value forms. Integers: leading blanks, one sign, then decimal digits up to
// the first other character; no digits give 0; values saturate at the
// 32-bit limits. Unsigned values accept the whole 32-bit range that "%u"
// writes and keep the low bits for narrower fields. Colours: "#" followed by
// hexadecimal digits under the same rules, anything else 0. Flags: exactly
// "true".
int32_t readInteger(const char* text);
uint32_t readUnsigned(const char* text);
ColorRef readColor(const char* text);
bool readFlag(const char* text);
