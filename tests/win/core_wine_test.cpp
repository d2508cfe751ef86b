// The terminal core (kcore, built by g++) inside a Winelib program under
// Wine: every case of coreCases.h must give the same screen as the native
// build (reference file from core_screens), whole and split at every byte;
// and the core's own code page 437 and UTF-8 decoding must agree with
// Wine's MultiByteToWideChar, which the program's Win32 side uses.
#include <windows.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include "config/ConfigFile.h"
#include "config/GlobalSettings.h"
#include "core/EscapeInterpreter.h"
#include "core/RecordingTerminal.h"
#include "core/ScreenBuffer.h"
#include "core/ScreenJson.h"
#include "core/TextCodec.h"
#include "tests/win/coreCases.h"

namespace {

// name -> screen JSON written by the native build (a Unix path: fopen is glibc's).
std::map<std::string, std::string> nativeScreens()
{
    std::map<std::string, std::string> screens;
    std::FILE* f = std::fopen(KESTRUM_NATIVE_SCREENS, "rb");
    if (!f)
        return screens;
    std::string text;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        text.append(block, n);
    std::fclose(f);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            screens[line.substr(0, tab)] = line.substr(tab + 1);
        at = end + 1;
    }
    return screens;
}

// The screen after feeding bytes in two chunks split at `split` (0: one chunk).
std::string screenAfter(const std::string& bytes, size_t split)
{
    GlobalSettings settings;
    ScreenBuffer buffer(settings);
    RecordingTerminal terminal;
    EscapeInterpreter interpreter(terminal, buffer);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::lock_guard<BufferMutex> lock(buffer.mutex());
    if (split == 0 || split >= bytes.size()) {
        interpreter.feed(data, bytes.size());
    } else {
        interpreter.feed(data, split);
        interpreter.feed(data + split, bytes.size() - split);
    }
    return screenJson(buffer, terminal);
}

TEST(CoreUnderWine, EveryCaseMatchesTheNativeScreenWholeAndSplit)
{
    const std::map<std::string, std::string> native = nativeScreens();
    ASSERT_FALSE(native.empty()) << "no reference screens at " << KESTRUM_NATIVE_SCREENS;
    for (const CoreCase& c : coreCases()) {
        SCOPED_TRACE(c.name);
        const auto ref = native.find(c.name);
        ASSERT_NE(ref, native.end());
        EXPECT_EQ(screenAfter(c.bytes, 0), ref->second);
        for (size_t split = 1; split < c.bytes.size(); ++split)
            ASSERT_EQ(screenAfter(c.bytes, split), ref->second) << "split at byte " << split;
    }
}

// A few screens stated outright, so that a fault common to both builds
// still shows.
TEST(CoreUnderWine, KnownScreens)
{
    const std::string crlf = screenAfter("ab\r\ncd", 0);
    EXPECT_NE(crlf.find("\"cursor\":[1,2]"), std::string::npos) << crlf;
    EXPECT_NE(crlf.find("{\"text\":\"cd\""), std::string::npos) << crlf;
    const std::string report = screenAfter("\x1b[4;11H\x1b[6n\x1b[5n\x1b[c\x1b[?c", 0);
    EXPECT_NE(report.find("\"replies\":\"\\u001B[4;11R\\u001B[0n\\u001B[?6c\""), std::string::npos) << report;
    const std::string shade = screenAfter("\xb0", 0);
    EXPECT_NE(shade.find("\"text\":\"\xe2\x96\x91\""), std::string::npos) << shade;  // U+2591
}

TEST(CoreUnderWine, CodePage437TableAgreesWithMultiByteToWideChar)
{
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char byte = static_cast<char>(b);
        WCHAR wide = 0;
        ASSERT_EQ(MultiByteToWideChar(437, 0, &byte, 1, &wide, 1), 1) << "byte " << b;
        EXPECT_EQ(static_cast<char16_t>(wide), textcodec::cp437ToUnicode(static_cast<uint8_t>(b)))
            << "byte 0x" << std::hex << b;
    }
}

TEST(CoreUnderWine, Utf8DecodingAgreesWithMultiByteToWideChar)
{
    const std::string sequences[] = {"\xc3\xa9", "\xe2\x82\xac", "\xe4\xb8\xad", "\xef\xbf\xbd", "\xdf\xbf",
                                     "\xe0\xa0\x80", "\xc2\x80", "\xef\xbb\xbf"};
    for (const std::string& s : sequences) {
        WCHAR wide[4] = {};
        ASSERT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), wide, 4), 1);
        EXPECT_EQ(static_cast<char16_t>(wide[0]),
                  textcodec::utf8ToUnit(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size())));
    }
}

// The configuration text round-trips inside the Winelib process too.
TEST(CoreUnderWine, ConfigurationRoundTrip)
{
    GlobalSettings written;
    written.Menu = false;
    written.SessionManagerWidth = 321;
    ConfigContext context;
    const std::string text = settingsDocument(written, context);
    GlobalSettings read;
    ASSERT_TRUE(loadSettingsFromMemory(read, text.data(), text.size(), context));
    EXPECT_FALSE(read.Menu);
    EXPECT_EQ(read.SessionManagerWidth, 321);
    EXPECT_EQ(settingsDocument(read, context), text);
}

}  // namespace
