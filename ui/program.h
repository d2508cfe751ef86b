// The running program: its module instance (remembered first thing at
// start-up), its folder, its configuration folder, its one GlobalSettings
// object and its log writer.
#pragma once
#include <string>

#include <windows.h>

#include "config/ConfigFile.h"
#include "config/GlobalSettings.h"
#include "ext/FileWriter.h"

void setProgramInstance(HINSTANCE instance);
HINSTANCE programInstance();

// GetModuleFileNameW(no module, 520 characters) cut before the last
// backslash; the whole path when there is none.
std::u16string programFolder();

// %APPDATA%\Kestrum, the folder of the configuration file and the data
// dumps; empty when APPDATA is not set.
std::u16string configFolder();

// A Win32 path as the path the engine opens, in UTF-8: the Unix path under
// Wine (empty when Wine cannot map it), the same path on Windows.
std::string unixPath(const std::u16string& win32Path);

// The other way: a path the engine found (a Unix path under Wine, UTF-8)
// as the Win32 path that unixPath turns back into it; empty when Wine
// has no DOS name for it.
std::u16string win32Path(const std::string& nativePath);

// The process's GlobalSettings (gSettings), made with the defaults for the
// screen DPI if start-up has not made it yet.
GlobalSettings& settings();

// What the configuration file reader and writer need from this side: the
// configuration folder as a Unix path, the thread's ANSI code page, the
// screen DPI and the stored-password keys. Built on first use, after the
// DPI has been read.
const ConfigContext& configContext();

// Start-up: GlobalSettings with every default, then the configuration file
// over them (a missing, unreadable or malformed file leaves the defaults).
void loadProgramSettings();
// Start-up, once the main window shows: tells the user about settings files
// that could not be read, where each was kept or that it could not be kept.
// Nothing when the settings were read or there was no file.
void reportUnreadableSettings(HWND owner);
// Exit: writes the settings back; failures are silent. Skipped when an
// unreadable settings file could not be moved out of the way.
void saveProgramSettings();
// While the program runs, after a change to the sessions, buttons or
// preferences: the same write, except that the window state stays as the
// last exit (or the file read at start-up) left it.
void saveChangedSettings();

// The process-wide log writer (data dumps and session logs), converting
// session-log lines to the ANSI code page. Start-up starts it; exit stops it
// before the settings are saved.
FileWriter& logWriter();
