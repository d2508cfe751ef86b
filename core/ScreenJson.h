// ScreenJson: the replay tool's picture of a buffer as one JSON object:
// geometry, cursor, modes, the replies sent, and every used line with its
// text and attribute runs. Other tools parse this form; keep it stable.
#pragma once
#include <cstdint>
#include <string>

class ScreenBuffer;
class RecordingTerminal;

// The caller holds the buffer lock.
std::string screenJson(const ScreenBuffer& buffer, const RecordingTerminal& terminal);
// What an attribute word holds beyond its attribute number (the fields of a
// run's optional fourth element, "{"italic":1,"fg":208}"); empty when nothing.
std::string cellStyleJson(uint64_t attribute);
