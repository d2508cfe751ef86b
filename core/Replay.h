// Replay: feeds a recorded byte stream through an interpreter the way the
// connection worker does, one buffer lock per received chunk. Shared by
// vtdump, the fuzz target and the tests.
#pragma once
#include <cstddef>
#include <cstdint>

class EscapeInterpreter;
class ScreenBuffer;

// chunk 0 feeds everything under one lock.
void replay(ScreenBuffer& buffer, EscapeInterpreter& interpreter, const uint8_t* bytes, size_t length,
            size_t chunk);
