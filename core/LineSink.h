// LineSink: the session-log hook of the screen buffer. While a sink is set,
// every line the cursor leaves by a new line is handed to it.
#pragma once
#include <cstdint>

class LineSink {
public:
    virtual ~LineSink() = default;
    // Called with the buffer lock held (on the worker, or the GUI thread for
    // a typed local echo). chars[0..length-1] are the cells of the line left;
    // the sink converts them to the ANSI code page and appends "\r\n". It may
    // take the file writer's lock and must not block for long.
    virtual void writeLine(const char16_t* chars, int32_t length) = 0;
};
