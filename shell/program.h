// The running program: its module instance (remembered first thing at
// start-up), its folder and its one GlobalSettings object.
#pragma once
#include <string>

#include <windows.h>

#include "config/GlobalSettings.h"

void setProgramInstance(HINSTANCE instance);
HINSTANCE programInstance();

// GetModuleFileNameW(no module, 520 characters) cut before the last
// backslash; the whole path when there is none.
std::u16string programFolder();

// The process's GlobalSettings (gSettings), made with the defaults for the
// screen DPI if start-up has not made it yet.
GlobalSettings& settings();
