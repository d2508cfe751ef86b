// Running a button's script from the user interface: the wide script text
// becomes 8-bit ANSI text with "\n" line ends, runs in the process's
// ScriptHost, and a `dialog` call opens dialog 208 owned by the given
// window (dlgScriptInput).
#pragma once
#include <string>

#include <windows.h>

// 0 with the produced 8-bit text in result, or -1 with the host's error
// text in error.
int runButtonScript(HINSTANCE instance, HWND owner, const std::u16string& script, std::string& result,
                    std::string& error);
// "\r\n" replaced by "\n", and back.
std::u16string toUnixLines(std::u16string text);
std::u16string toDosLines(const std::u16string& text);
