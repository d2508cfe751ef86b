// SessionInfo: one session's parameters, copied by value into every pane
// that uses it. Host, user and password are 8-bit strings in the ANSI code
// page; only the fields of `protocol` are meaningful.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/PortForward.h"
#include "config/ProtocolKind.h"

struct JumpChain;  // config/JumpChain.h

enum class LineEnds : uint8_t { LF, CR, CRLF };
enum SerialFlow : uint16_t { kFlowNone = 0, kFlowXonXoff = 1, kFlowRtsCts = 2, kFlowDsrDtr = 3 };
constexpr uint32_t kMaxPasteLineDelayMs = 10000;

// The terminal types a session can announce. "linux" is every session's
// unless it chose the other.
constexpr char kTerminalLinux[] = "linux";
constexpr char kTerminalXterm256[] = "xterm-256color";

struct SessionInfo {
    ProtocolKind protocol = ProtocolKind::SSH2;
    std::string sshHost;
    uint16_t sshPort = 22;
    std::string user;
    std::string password;  // plain in memory; protected in the file
    // The stored text of a password the key could not open in this run (a
    // master password not given): written back as it was while `password`
    // stays empty, so a run without the master password loses nothing.
    std::string sealedPassword;
    std::string telnetHost;
    uint16_t telnetPort = 23;
    uint32_t baudrate = 9600;
    uint16_t com = 1;
    uint16_t parity = 0;    // DCB.Parity: 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint16_t databits = 8;
    uint16_t stopbits = 0;  // DCB.StopBits: 0 one, 1 one and a half, 2 two
    bool explorer = false;  // SSH2: open in the SFTP explorer

    // What a paste or a button sends for each line end (every protocol).
    // File element "LineEnds": "LF" (absent), "CR" or "CRLF".
    LineEnds lineEnds = LineEnds::LF;

    // Serial line handling beyond the line settings above. File elements
    // "FlowControl" (0 none when absent, 1 XON/XOFF, 2 RTS/CTS, 3 DSR/DTR),
    // "LocalEcho" ("true"/"false") and "PasteLineDelay" (milliseconds after
    // each line of a paste or a button, 0 = none).
    uint16_t flowControl = 0;
    bool localEcho = false;
    uint32_t pasteLineDelayMs = 0;

    // SSH2: a private key file (Win32 path, ANSI); empty: the default keys.
    std::string keyFile;
    bool agentForwarding = false;   // SSH2: forward the agent to the server
    uint32_t keepAliveSeconds = 0;  // SSH2: keep-alive interval; 0 is off
    // SSH2: TCP forwards opened with the shell. File element "Forwards"
    // with one "Forward" child each (absent: none).
    std::vector<PortForward> forwards;
    // SSH2: the saved session whose connection carries this one's (its
    // path in the session tree, names joined by '/'); empty: none. File
    // element "JumpHost".
    std::u16string jumpHost;
    // Run time: jumpHost's chain, resolved from the tree when a connection
    // starts (TerminalConnection::connect); never stored.
    std::shared_ptr<const JumpChain> jumpChain;

    // Backspace sends ^H (0x08) and Ctrl+Backspace DEL, for devices that
    // erase with ^H; off, Backspace sends DEL as the linux entry says.
    bool backspaceSendsCtrlH = false;
    // The terminal type announced to the host (SSH2 pty, Telnet TTYPE),
    // whose strings the interpreter and the keys then follow: kTerminalLinux
    // or kTerminalXterm256. File element "TerminalType", written only when
    // not "linux"; an absent or unknown value reads as "linux".
    std::string terminalType = kTerminalLinux;
    bool xtermType() const { return terminalType == kTerminalXterm256; }
    // Run-time link to the session manager item (an HTREEITEM on the Win32
    // side); never stored in the file.
    void* treeItem = nullptr;
    // Tab title set by the plug-in host for Local sessions; not stored.
    std::u16string name;
};
