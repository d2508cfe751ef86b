// GlobalSettings: the one program-wide settings record with every default,
// plus the button records it carries. Reading and writing the configuration
// file lives in config/ConfigFile; this header is plain data.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/ScreenSettings.h"
#include "config/SessionTreeNode.h"
#include "config/WindowState.h"

using ColorRef = uint32_t;  // 0x00BBGGRR, as a Win32 COLORREF

// The fields of a Win32 LOGFONTW under their Win32 names; the shell converts
// to and from the real structure (the engine cannot see windows.h).
struct FontRecord {
    int32_t lfHeight = -15;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 400;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 1;  // DEFAULT_CHARSET
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::u16string lfFaceName = u"Lucida Console";  // at most 31 units on the Win32 side
};

struct ButtonDef {
    std::u16string label;
    std::u16string script;
    std::u16string description;
};

struct ButtonCategory {
    int active = 0;  // 1 for the category selected when the program last ended
    int fix = 0;     // 1: can be neither renamed nor deleted
    std::u16string name;
    std::vector<ButtonDef> buttons;
};

// Colour indices; element names in the configuration file.
enum ColorIndex : int {
    kColorFont = 0,
    kColorFontBold = 1,
    kColorBackground = 2,
    kColorAnsiFirst = 3,      // 3..10: black, red, green, brown, blue, magenta, cyan, white
    kColorAnsiBoldFirst = 11,  // 11..18: their bold forms
    kColorCount = 19,
};
extern const char* const kColorNames[kColorCount];
extern const ColorRef kDefaultColors[kColorCount];

struct PacingChoice {
    const char* label;
    int32_t value;
};
extern const PacingChoice kPacingTable[8];
// A TxBaudrate that is not one of the pacing table's values becomes 0.
int32_t checkedTxBaudrate(int32_t value);

// Win32 MulDiv: a * b / c rounded half away from zero, -1 when c is 0 or the
// result does not fit in 32 bits.
int32_t mulDiv(int32_t a, int32_t b, int32_t c);

// Font height for a PointSize in tenths of a point: whole points (truncated)
// scaled to the vertical DPI, negative as a LOGFONT character height.
int32_t fontHeightFor(int32_t pointSize, int32_t dpiY);

// The window layout fields come first, from WindowState, so that the writes
// made while the program runs can keep the layout the file already held.
// ScrollbackSize and the word selection's fields come from ScreenSettings.
struct GlobalSettings : WindowState, ScreenSettings {
    std::array<ColorRef, kColorCount> colors{};
    FontRecord font;
    int32_t PointSize = 110;
    int32_t LineSpacing = 0;
    int32_t TxBaudrate = 0;
    int32_t PasteLines = 10;
    bool DataDump = false;
    bool CopyOnSelect = true;
    bool PasteOnRbutton = true;
    bool SelectOnDbClick = true;
    // Closing the window with connected sessions asks once first.
    bool ConfirmExit = true;
    // A tab keeps its session's name when the host sets a window title.
    bool KeepSessionTitle = false;
    // Session logs: each line starts with the local time; an existing file
    // is appended to instead of replaced.
    bool LogTimeStamp = false;
    bool LogAppend = false;
    std::unique_ptr<SessionTreeNode> sessionTree;
    std::vector<ButtonCategory> buttonCategories;

    // Every default; dpiX is the horizontal screen DPI measured at start-up
    // (the session manager width is 240 at 96 DPI).
    explicit GlobalSettings(int32_t dpiX = 96);
    GlobalSettings(const GlobalSettings& other);
    GlobalSettings& operator=(const GlobalSettings& other);

    // Colour lookup by index, taken modulo 19.
    ColorRef color(int index) const;
};

// The one instance of the running program, set by start-up. Engine code that
// needs settings is handed a reference; only the shell reads this pointer.
extern GlobalSettings* gSettings;

// The category list used when no file supplies one.
std::vector<ButtonCategory> defaultButtonCategories();
