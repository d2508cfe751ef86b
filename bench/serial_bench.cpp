// serial_bench: the serial worker receiving at 921600 baud through a
// pseudo-terminal. The far end of a socat pty pair (tests/win/serial-pairs.sh,
// near end linked as com15) writes a numbered stream at the line's rate,
// 92160 bytes a second, for a few seconds; the worker's receive path must
// get every byte, in order. Prints the bytes sent and received, the largest
// chunk per read and the delay of the last byte. Winelib program; never
// registered in ctest.
//   serial_bench (5 seconds of stream)
#include <fcntl.h>
#include <unistd.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "bench/BenchClock.h"
#include "config/GlobalSettings.h"
#include "net/TerminalConnection.h"
#include "net/WindowSide.h"
#include "net/WorkerRegistry.h"
#include "net/serial/SerialWorker.h"
#include "ui/Win32ThreadStarter.h"

namespace {

constexpr uint16_t kCom = 15;
constexpr uint32_t kBaud = 921600;
constexpr size_t kBytesPerSecond = kBaud / 10;  // 10 bits a byte on the line

class BenchWindow : public WindowSide {
public:
    void notifyReceived(int32_t) override {}
    void notifyState(ConnectionState s) override { state = s; }
    void setTimer(uint32_t, uint32_t) override {}
    void killTimer(uint32_t) override {}
    void destroyTerminal() override {}
    void* windowHandle() const override { return nullptr; }
    static int32_t keep(void* context, void*, const uint8_t* data, int32_t length, uint8_t**, int32_t*) {
        auto* self = static_cast<BenchWindow*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->bytes.append(reinterpret_cast<const char*>(data), size_t(length));
        if (length > self->largest) self->largest = length;
        self->lastAt = nowSeconds();
        return 0;
    }
    std::mutex lock;
    std::string bytes;
    int32_t largest = 0;
    double lastAt = 0;
    volatile ConnectionState state = ConnectionState::Idle;
};

}  // namespace

// -municode: the start-up code calls wmain.
extern "C" int wmain(int, wchar_t**) {
    const char* dir = std::getenv("KESTRUM_SERIAL_DIR");
    if (!dir) {
        std::fprintf(stderr, "run through tests/win/serial-pairs.sh DIR 15 -- serial_bench\n");
        return 2;
    }
    const int seconds = 5;
    std::string stream;
    for (int i = 0; stream.size() < kBytesPerSecond * size_t(seconds); ++i)
        stream += "line " + std::to_string(i) + " of the serial stream\r\n";
    int farEnd = open((std::string(dir) + "/com15-far").c_str(), O_RDWR | O_NOCTTY);
    if (farEnd < 0) return 2;

    GlobalSettings settings;
    BenchWindow window;
    Win32ThreadStarter threads;
    WorkerRegistry workers;
    workers.set(ProtocolKind::Serial, runSerialWorker);
    ConnectionEnv env;
    env.threads = &threads;
    env.workers = &workers;
    TerminalConnection connection(settings, window, env);
    connection.setReceiveFilter(BenchWindow::keep, &window);
    SessionInfo s;
    s.protocol = ProtocolKind::Serial;
    s.com = kCom;
    s.baudrate = kBaud;
    connection.setSession(s, false);
    connection.connect();
    for (int i = 0; i < 500 && window.state != ConnectionState::Connected; ++i) Sleep(10);
    if (window.state != ConnectionState::Connected) {
        std::fprintf(stderr, "serial_bench: com%u did not open (state %d)\n", unsigned(kCom), int(window.state));
        return 1;
    }

    // The line's rate, in slices of 10 ms.
    const size_t slice = kBytesPerSecond / 100;
    double start = nowSeconds(), lastWrite = start;
    for (size_t at = 0; at < stream.size(); at += slice) {
        size_t n = std::min(slice, stream.size() - at);
        if (write(farEnd, stream.data() + at, n) != ssize_t(n)) return 1;
        lastWrite = nowSeconds();
        double due = start + double(at + n) / double(kBytesPerSecond);
        double wait = due - nowSeconds();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    double sentAt = nowSeconds();
    for (int i = 0; i < 300; ++i) {
        {
            std::lock_guard<std::mutex> guard(window.lock);
            if (window.bytes.size() >= stream.size()) break;
        }
        Sleep(10);
    }
    connection.close();
    for (int i = 0; i <= TerminalConnection::kDisconnectTicks; ++i) connection.onDisconnectTick();
    for (int i = 0; i < 200 && window.state != ConnectionState::Idle; ++i) Sleep(10);
    close(farEnd);

    std::lock_guard<std::mutex> guard(window.lock);
    bool whole = window.bytes == stream;
    std::printf("Serial receive at %u baud through a pty, %d s: sent %zu bytes (%.0f B/s), received %zu, %s\n",
                kBaud, seconds, stream.size(), double(stream.size()) / (sentAt - start), window.bytes.size(),
                whole ? "none lost, in order" : "LOST OR CHANGED");
    std::printf("largest chunk per read: %d bytes; last byte shown %.1f ms after it was written\n",
                window.largest, (window.lastAt - lastWrite) * 1000);
    return whole ? 0 : 1;
}
