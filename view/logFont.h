// logFont: the settings' font record and the Win32 LOGFONTW it stands for,
// converted both ways (the terminal creates its font from one, the
// Preference sheet's font dialog hands one back), and the face the
// terminal really draws with when the configured one is not installed.
#pragma once
#include <windows.h>

#include "config/GlobalSettings.h"

// The face name is cut to LF_FACESIZE - 1 units.
LOGFONTW toLogFont(const FontRecord& f);
FontRecord fromLogFont(const LOGFONTW& lf);

// True when a font family of this face name is installed (any charset).
bool faceInstalled(const WCHAR* face);
// lf with its face replaced, when that face is not installed, by the first
// installed of the fixed-pitch faces the terminal falls back to ("Lucida
// Console", "Consolas", "DejaVu Sans Mono", "Liberation Mono", "Courier
// New"). GDI's own substitution for a missing face picks a proportional
// one, which breaks the cell grid. When none is installed lf is returned
// asking GDI for any fixed-pitch face.
LOGFONTW installedLogFont(const LOGFONTW& lf);
