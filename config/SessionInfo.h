// SessionInfo: one session's parameters, copied by value into every pane
// that uses it. Host, user and password are 8-bit strings in the ANSI code
// page; only the fields of `protocol` are meaningful.
#pragma once
#include <cstdint>
#include <string>

#include "config/ProtocolKind.h"

struct SessionInfo {
    ProtocolKind protocol = ProtocolKind::SSH2;
    std::string sshHost;
    uint16_t sshPort = 22;
    std::string user;
    std::string password;  // plain in memory; protected in the file
    std::string telnetHost;
    uint16_t telnetPort = 23;
    uint32_t baudrate = 9600;
    uint16_t com = 1;
    uint16_t parity = 0;    // DCB.Parity: 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint16_t databits = 8;
    uint16_t stopbits = 0;  // DCB.StopBits: 0 one, 1 one and a half, 2 two
    bool explorer = false;  // SSH2: open in the SFTP explorer
    // Backspace sends ^H (0x08) and Ctrl+Backspace DEL, for devices that
    // erase with ^H; off, Backspace sends DEL as the linux entry says.
    bool backspaceSendsCtrlH = false;
    // Run-time link to the session manager item (an HTREEITEM on the Win32
    // side); never stored in the file.
    void* treeItem = nullptr;
    // Tab title set by the plug-in host for Local sessions; not stored.
    std::u16string name;
};
