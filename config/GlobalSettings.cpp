#include "config/GlobalSettings.h"

#include <cstdlib>

GlobalSettings* gSettings = nullptr;

// Entries pair by position with kDefaultColors and ColorIndex. They are element names in the
// configuration file, so respelling one, Manenta included, changes the format.
const char* const kColorNames[kColorCount] = {
    "Font",   "FontBold", "Background", "Black",     "Red",       "Green",       "Brown",
    "Blue",   "Manenta",  "Cyan",       "White",     "BlackBold", "RedBold",     "GreenBold",
    "BrownBold", "BlueBold", "ManentaBold", "CyanBold", "WhiteBold",
};

// Red is the low byte: 0x0000AA is red, 0xAA0000 blue.
const ColorRef kDefaultColors[kColorCount] = {
    0xF0F0F0, 0xFFFFFF, 0x000000, 0x000000, 0x0000AA, 0x00AA00, 0x0055AA,
    0xAA0000, 0xAA00AA, 0xAAAA00, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55,
    0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

const PacingChoice kPacingTable[8] = {
    {"No Limit", 0}, {"2400", 2400},   {"4800", 4800},   {"9600", 9600},
    {"19200", 19200}, {"38400", 38400}, {"57600", 57600}, {"115200", 115200},
};

int32_t checkedTxBaudrate(int32_t value) {
    for (const auto& p : kPacingTable)
        if (p.value == value) return value;
    return 0;
}

int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    int64_t num = int64_t(a) * b;
    int64_t den = c;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Adding half the divisor before truncation rounds: 5/2 becomes (5+1)/2 = 3, and -5/2 becomes
    // -3.
    int64_t q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
    if (q > INT32_MAX || q < INT32_MIN) return -1;
    return int32_t(q);
}

int32_t fontHeightFor(int32_t pointSize, int32_t dpiY) {
    // For 110 at 96 DPI: 11 * 96 / 72 = 14.67, rounded to 15, returned as -15.
    return -mulDiv(pointSize / 10, dpiY, 72);
}

std::vector<ButtonCategory> defaultButtonCategories() {
    ButtonCategory c;
    c.active = 0;
    c.fix = 1;
    c.name = u"Default";
    return {c};
}

GlobalSettings::GlobalSettings(int32_t dpiX) : buttonCategories(defaultButtonCategories()) {
    SessionManagerWidth = mulDiv(240, dpiX, 96);
    for (int i = 0; i < kColorCount; ++i) colors[size_t(i)] = kDefaultColors[i];
}

GlobalSettings::GlobalSettings(const GlobalSettings& other) : WindowState() { *this = other; }

GlobalSettings& GlobalSettings::operator=(const GlobalSettings& other) {
    if (this == &other) return *this;
    static_cast<WindowState&>(*this) = other;
    static_cast<ScreenSettings&>(*this) = other;
    colors = other.colors;
    font = other.font;
    PointSize = other.PointSize;
    LineSpacing = other.LineSpacing;
    TxBaudrate = other.TxBaudrate;
    PasteLines = other.PasteLines;
    DataDump = other.DataDump;
    CopyOnSelect = other.CopyOnSelect;
    PasteOnRbutton = other.PasteOnRbutton;
    SelectOnDbClick = other.SelectOnDbClick;
    ConfirmExit = other.ConfirmExit;
    KeepSessionTitle = other.KeepSessionTitle;
    LogTimeStamp = other.LogTimeStamp;
    LogAppend = other.LogAppend;
    sessionTree = other.sessionTree ? std::make_unique<SessionTreeNode>(*other.sessionTree) : nullptr;
    buttonCategories = other.buttonCategories;
    return *this;
}

ColorRef GlobalSettings::color(int index) const {
    int i = index % kColorCount;
    // C++ remainders keep the dividend's sign: -1 becomes 18.
    if (i < 0) i += kColorCount;
    return colors[size_t(i)];
}
