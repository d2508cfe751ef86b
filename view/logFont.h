// logFont: the settings' font record and the Win32 LOGFONTW it stands for,
// converted both ways (the terminal creates its font from one, the
// Preference sheet's font dialog hands one back).
#pragma once
#include <windows.h>

#include "config/GlobalSettings.h"

// The face name is cut to LF_FACESIZE - 1 units.
LOGFONTW toLogFont(const FontRecord& f);
FontRecord fromLogFont(const LOGFONTW& lf);
