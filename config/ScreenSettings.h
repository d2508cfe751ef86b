// ScreenSettings: the part of GlobalSettings the terminal core reads, so that
// the screen buffer depends on these fields alone. GlobalSettings derives from
// it; the buffer keeps a reference, and a change made through the
// preferences reaches word selection at once.
#pragma once
#include <cstdint>
#include <string>

struct ScreenSettings {
    int32_t ScrollbackSize = 500;
    // Word selection: with SelectSplitterCustomize, the characters of
    // SelectSplitterExclude also count as part of a word.
    bool SelectSplitterCustomize = false;
    std::u16string SelectSplitterExclude;
};
