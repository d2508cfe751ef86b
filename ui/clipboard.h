// Putting text on the clipboard, for the terminal's copy and the session
// manager's "copy the summary".
#pragma once
#include <string>

#include <windows.h>

// text as CF_UNICODETEXT, replacing what the clipboard held. Another
// program may hold the clipboard for a moment: opening it is tried for up
// to about 200 ms. False when it could not be opened or the text not put.
bool putOnClipboard(HWND owner, const std::u16string& text);
