// sessionLists: the choice lists and number fields that Quick Connect and
// the new-session wizard share: the serial lists (COM port 1035, baud rate
// 1036, data bits 1037, parity 1038, stop bits 1039, flow control 1601,
// local echo 1602, line delay 1604), the line ends list (1606), the terminal type
// (1701) and the TCP
// port edit.
#pragma once
#include <cstdint>
#include <string>

#include <windows.h>

#include "config/SessionInfo.h"

// Fills the serial lists of dialog and selects the session's values
// (the first entry where a list has no such value). The baud-rate box is
// editable: its text is the session's rate, listed or not.
void fillSerialLists(HWND dialog, const SessionInfo& session);
// The five lists into session: the selected entries' values, and the
// baud-rate box's text as a decimal number.
void readSerialLists(HWND dialog, SessionInfo& session);
// The line ends list: filled with the session's choice, and read back.
void fillLineEnds(HWND dialog, const SessionInfo& session);
void readLineEnds(HWND dialog, SessionInfo& session);
// The terminal type list (1701) of the SSH2 and Telnet controls.
void fillTerminalTypes(HWND dialog, const SessionInfo& session);
void readTerminalType(HWND dialog, SessionInfo& session);

// A port as its edit shows it: "" for 0, else decimal.
std::u16string portText(uint16_t port);
// The leading decimal digits of text ("22x" is 22, "" is 0). A number too
// large for a port gives 0, which no connection accepts.
uint16_t parsePort(const std::u16string& text);
// The leading decimal digits of text, saturated at the largest 32-bit value.
uint32_t parseDecimal(const std::u16string& text);
