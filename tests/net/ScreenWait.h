// Helpers of the tests against real peers: the screen as text, waiting for
// text to appear on it, a millisecond clock and whole-file reads.
#pragma once
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "core/ScreenBuffer.h"

namespace screenwait {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The screen as text, rows joined by '\n', trailing blanks removed.
inline std::string screenText(ScreenBuffer& buffer) {
    std::lock_guard<BufferMutex> guard(buffer.mutex());
    std::string text;
    for (int32_t row = 0; row < buffer.rows(); ++row) {
        const ScreenLine& line = buffer.line(buffer.screenTop() + row);
        std::string chars;
        for (int32_t i = 0; i < line.length; ++i)
            chars += line.chars[i] < 0x80 ? char(line.chars[i]) : '?';
        while (!chars.empty() && chars.back() == ' ') chars.pop_back();
        text += chars + "\n";
    }
    return text;
}

// Polls cond until it holds. The bound is a safety net for a loaded
// machine: it only costs time when the condition never comes.
template <typename Cond>
bool eventually(Cond cond, int32_t timeoutMs = 30000) {
    const int64_t deadline = nowMs() + timeoutMs;
    while (!cond()) {
        if (nowMs() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Polls the screen until it contains text.
inline bool waitForScreen(ScreenBuffer& buffer, const std::string& text, int32_t timeoutMs = 30000) {
    return eventually([&] { return screenText(buffer).find(text) != std::string::npos; }, timeoutMs);
}

}  // namespace screenwait
