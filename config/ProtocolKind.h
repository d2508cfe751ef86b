// ProtocolKind: the kinds of session and their text forms, as written to the
// configuration file, the session summary and the protocol combo boxes.
#pragma once
#include <cstdint>
#include <string>

enum class ProtocolKind : int32_t { SSH2 = 0, Telnet = 1, Serial = 2, Local = 3 };

// "SSH2", "Telnet", "Serial", "Local"; any other value gives "unknown".
const char* protocolText(ProtocolKind kind);

// Exact, case-sensitive match of one of the four text forms; false otherwise
// (out is then left unchanged).
[[nodiscard]] bool protocolFromText(const std::string& text, ProtocolKind& out);
