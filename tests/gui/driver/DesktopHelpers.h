// DesktopHelpers: small Win32 helpers shared by the GUI tests of the
// terminal (in-process and through the program): files, the clipboard,
// message-box texts and the cell size of the terminal's font. Each works
// from any process of the prefix.
#pragma once
#include <windows.h>

#include <string>

// The whole file, or empty when it cannot be read (shared with writers).
std::string readFileBytes(const std::u16string& path);

// The clipboard: 8-bit text in, Unicode text out (Wine converts).
bool setClipboardText(const std::string& bytes);
std::u16string clipboardUnicode();

// The text of a message box: its one static control that says something.
std::u16string messageBoxText(HWND box);

// tmAveCharWidth and tmHeight of a font on the screen (the terminal's cell
// size for its font and no line spacing).
SIZE fontCell(LONG height, LONG weight, BYTE charSet, const std::u16string& face);
