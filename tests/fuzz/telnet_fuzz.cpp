// telnet_fuzz: libFuzzer target of the Telnet receive path. The input is
// what a server sends; it goes through the Telnet layer in chunks whose
// sizes (1 to 64 bytes) come from the first byte, so negotiations and
// subnegotiations are split anywhere, and the text reaches a terminal's
// receive path (interpreter and screen buffer) as the worker hands it
// over. Every answer the layer writes is kept like a socket would; between
// chunks a few typed bytes (0xFF among them) go out through the escaping
// send path. Bit 7 of the first byte makes the wire fail part-way.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/GlobalSettings.h"
#include "net/TerminalConnection.h"
#include "net/WindowSide.h"
#include "net/telnet/TelnetProtocol.h"

namespace {

class QuietWindow : public WindowSide {
public:
    void notifyReceived(int32_t) override {}
    void notifyState(ConnectionState) override {}
    void setTimer(uint32_t, uint32_t) override {}
    void killTimer(uint32_t) override {}
    void destroyTerminal() override {}
    void* windowHandle() const override { return nullptr; }
};

class Wire : public TelnetPeer {
public:
    Wire(TerminalConnection& connection, size_t failAfter)
        : connection_(connection), failAfter_(failAfter) {}
    void received(const uint8_t* bytes, size_t length) override {
        text.insert(text.end(), bytes, bytes + length);
    }
    bool write(const uint8_t* bytes, size_t length) override {
        if (sent.size() + length > failAfter_) return false;
        sent.append(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
    // What the worker does after each read.
    void showText() {
        if (text.empty()) return;
        connection_.onReceive(text.data(), int32_t(text.size()));
        text.clear();
    }
    std::vector<uint8_t> text;
    std::string sent;

private:
    TerminalConnection& connection_;
    size_t failAfter_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static GlobalSettings settings;
    static QuietWindow window;
    unsetenv("TERM");
    ConnectionEnv env;
    TerminalConnection connection(settings, window, env);
    uint32_t seed = data[0];
    Wire wire(connection, (seed & 0x80) ? size_t(seed) * 4 : SIZE_MAX);
    TelnetProtocol telnet(wire);

    const uint8_t typed[] = {'a', 0xFF, '\r', 0xFF, 0xFF};
    size_t at = 1;
    for (int chunk = 0; at < size && !telnet.failed(); ++chunk) {
        seed = seed * 1103515245u + 12345u;
        size_t n = std::min<size_t>(size - at, 1 + (seed >> 16) % 64);
        telnet.receive(data + at, n);
        wire.showText();
        at += n;
        if (chunk % 5 == 4) telnet.send(typed, sizeof typed);
    }
    return 0;
}
