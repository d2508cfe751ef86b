// Running a button's script from the user interface: the wide script text
// becomes UTF-8 text with "\n" line ends, runs in the process's
// ScriptHost, and a `dialog` call opens dialog 208 owned by the given
// window (dlgScriptInput).
#pragma once
#include <string>

#include <windows.h>

// The code page of a script's text, its dialog's texts and values, and what
// it produces: UTF-8, as typed keys and pastes go to a host, so the bytes a
// template makes are the bytes sent (the ANSI code page would send "Ä" as
// one byte 0xC4 and lose what it cannot hold).
constexpr UINT kScriptCodePage = CP_UTF8;

// 0 with the produced text in result, or -1 with the host's error text in
// error and, in line, the template's line (from 1) the error names or 0.
int runButtonScript(HINSTANCE instance, HWND owner, const std::u16string& script, std::string& result,
                    std::string& error, int* line = nullptr);
// "\r\n" replaced by "\n", and back.
std::u16string toUnixLines(std::u16string text);
std::u16string toDosLines(const std::u16string& text);
