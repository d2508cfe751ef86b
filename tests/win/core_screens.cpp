// The native side of the Winelib core comparison: replays every case of
// coreCases.h through kcore built by g++ and prints "name<TAB>screen json"
// per line. The build runs it once; core_wine_test compares against it.
#include <cstdio>
#include <mutex>

#include "config/GlobalSettings.h"
#include "core/EscapeInterpreter.h"
#include "core/RecordingTerminal.h"
#include "core/Replay.h"
#include "core/ScreenBuffer.h"
#include "core/ScreenJson.h"
#include "tests/win/coreCases.h"

int main()
{
    for (const CoreCase& c : coreCases()) {
        GlobalSettings settings;
        ScreenBuffer buffer(settings);
        RecordingTerminal terminal;
        EscapeInterpreter interpreter(terminal, buffer);
        replay(buffer, interpreter, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), 0);
        std::lock_guard<BufferMutex> lock(buffer.mutex());
        std::printf("%s\t%s\n", c.name, screenJson(buffer, terminal).c_str());
    }
    return 0;
}
