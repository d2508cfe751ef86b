// Replay: chunked feeding under the buffer lock.
#include "core/Replay.h"

#include <algorithm>
#include <mutex>

#include "core/EscapeInterpreter.h"
#include "core/ScreenBuffer.h"

void replay(ScreenBuffer& buffer, EscapeInterpreter& interpreter, const uint8_t* bytes, size_t length,
            size_t chunk) {
    // A step of 0 would never advance the loop; with length 0 as well, the body is never entered.
    if (chunk == 0) chunk = length;
    for (size_t off = 0; off < length; off += chunk) {
        std::lock_guard<BufferMutex> lock(buffer.mutex());
        // The last chunk may be short: 10 bytes by 4 go as 4, 4, 2.
        interpreter.feed(bytes + off, std::min(chunk, length - off));
    }
}
