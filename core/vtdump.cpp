// vtdump: replays a byte stream (a data dump, a recorded session) through a
// fresh screen buffer and interpreter and prints the resulting screen as one
// JSON object (see ScreenJson.h).
//   vtdump [--rows R] [--cols C] [--scrollback N] [--chunk N] [--xterm] [FILE]
// --xterm interprets the stream as the xterm-256color type does. Reads
// standard input without FILE (or with "-"). Exit 2 on bad arguments,
// 1 when the file cannot be read.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "config/ScreenSettings.h"
#include "core/EscapeInterpreter.h"
#include "core/RecordingTerminal.h"
#include "core/Replay.h"
#include "core/ScreenBuffer.h"
#include "core/ScreenJson.h"

namespace {

const char kUsage[] = "usage: vtdump [--rows R] [--cols C] [--scrollback N] [--chunk N] [--xterm] [FILE]\n";

bool parseInt(const char* s, int32_t& out) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    // strtoll reports overflow through errno, which is why it is cleared first. The end pointer
    // rejects text without digits and trailing characters: "12x" fails, "-5" passes. On failure
    // out keeps its value.
    if (errno || end == s || *end || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

bool readAll(std::FILE* f, std::vector<uint8_t>& data) {
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) data.insert(data.end(), block, block + n);
    // fread returns 0 both at the end of the input and on an error; only ferror tells them apart.
    return !std::ferror(f);
}

}  // namespace

int main(int argc, char** argv) {
    int32_t rows = 25, cols = 80, scrollback = 500, chunk = 0;
    const char* path = nullptr;
    bool xterm = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--xterm") == 0) {
            xterm = true;
            continue;
        }
        int32_t* target = std::strcmp(a, "--rows") == 0         ? &rows
                          : std::strcmp(a, "--cols") == 0       ? &cols
                          : std::strcmp(a, "--scrollback") == 0 ? &scrollback
                          : std::strcmp(a, "--chunk") == 0      ? &chunk
                                                                : nullptr;
        if (target) {
            if (i + 1 >= argc || !parseInt(argv[++i], *target)) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if ((a[0] == '-' && a[1] != '\0') || path) {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            path = a;
        }
    }
    if (chunk < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::vector<uint8_t> data;
    bool fromStdin = !path || std::strcmp(path, "-") == 0;
    std::FILE* f = fromStdin ? stdin : std::fopen(path, "rb");
    if (!f || !readAll(f, data)) {
        std::fprintf(stderr, "vtdump: cannot read %s: %s\n", fromStdin ? "standard input" : path,
                     std::strerror(errno ? errno : EIO));
        return 1;
    }
    if (!fromStdin) std::fclose(f);

    ScreenSettings settings;
    settings.ScrollbackSize = scrollback;
    ScreenBuffer buffer(settings);
    {
        std::lock_guard<BufferMutex> lock(buffer.mutex());
        buffer.resize(rows, cols);
    }
    RecordingTerminal terminal(buffer.rows());
    EscapeInterpreter interpreter(terminal, buffer);
    interpreter.setXterm(xterm);
    replay(buffer, interpreter, data.data(), data.size(), static_cast<size_t>(chunk));

    std::lock_guard<BufferMutex> lock(buffer.mutex());
    std::string json = screenJson(buffer, terminal);
    json += '\n';
    std::fwrite(json.data(), 1, json.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
