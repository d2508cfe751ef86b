// ScreenJson: the replay tool's picture of a buffer as one JSON object:
// geometry, cursor, modes, the replies sent, and every used line with its
// text and attribute runs. Other tools parse this form; keep it stable.
#pragma once
#include <string>

class ScreenBuffer;
class RecordingTerminal;

// The caller holds the buffer lock.
std::string screenJson(const ScreenBuffer& buffer, const RecordingTerminal& terminal);
