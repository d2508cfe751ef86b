// TelnetProtocol: libtelnet's option table and event handler.
#include "net/telnet/TelnetProtocol.h"

#include <libtelnet.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Each row: option, our answer, what we ask of the server. The server is
// asked to echo; we offer the terminal type and window size.
const telnet_telopt_t kOptions[] = {
    {TelnetProtocol::kEcho, TELNET_WONT, TELNET_DO},
    {TelnetProtocol::kTerminalType, TELNET_WILL, TELNET_DONT},
    {TelnetProtocol::kCompress2, TELNET_WONT, TELNET_DO},
    {TelnetProtocol::kOption70, TELNET_WONT, TELNET_DO},
    {TelnetProtocol::kWindowSize, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

}  // namespace

TelnetProtocol::TelnetProtocol(TelnetPeer& peer, std::string terminalType)
    : peer_(peer), terminalType_(std::move(terminalType)) {
    telnet_ = telnet_init(kOptions, &TelnetProtocol::onEvent, 0, this);
    if (telnet_ == nullptr) failed_ = true;
}

TelnetProtocol::~TelnetProtocol() {
    if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetProtocol::receive(const uint8_t* bytes, size_t length) {
    if (telnet_ != nullptr && length > 0)
        telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), length);
}

void TelnetProtocol::send(const uint8_t* bytes, size_t length) {
    if (telnet_ != nullptr && length > 0)
        telnet_send(telnet_, reinterpret_cast<const char*>(bytes), length);
}

void TelnetProtocol::setWindowSize(int32_t rows, int32_t cols) {
    rows_ = std::clamp(rows, 1, 65535);
    cols_ = std::clamp(cols, 1, 65535);
    if (sizeAsked_ && (rows_ != sentRows_ || cols_ != sentCols_)) sendWindowSize();
}

void TelnetProtocol::sendWindowSize() {
    if (telnet_ == nullptr || rows_ == 0) return;
    // Width, then height, each 16 bits in network order; telnet_send
    // doubles a 255 byte as the subnegotiation needs.
    const char size[4] = {char(cols_ >> 8), char(cols_ & 0xFF), char(rows_ >> 8), char(rows_ & 0xFF)};
    telnet_begin_sb(telnet_, kWindowSize);
    telnet_send(telnet_, size, sizeof size);
    telnet_finish_sb(telnet_);
    sentRows_ = rows_;
    sentCols_ = cols_;
}

void TelnetProtocol::onEvent(telnet_t* telnet, telnet_event_t* event, void* self) {
    static_cast<TelnetProtocol*>(self)->handle(telnet, *event);
}

void TelnetProtocol::handle(telnet_t* telnet, const telnet_event_t& event) {
    switch (event.type) {
    case TELNET_EV_DATA:
        if (event.data.size != 0)
            peer_.received(reinterpret_cast<const uint8_t*>(event.data.buffer), event.data.size);
        break;
    case TELNET_EV_SEND:
        // After a failure nothing more goes out: the worker is ending.
        if (!failed_ && event.data.size != 0 &&
            !peer_.write(reinterpret_cast<const uint8_t*>(event.data.buffer), event.data.size))
            failed_ = true;
        break;
    case TELNET_EV_TTYPE:
        if (event.ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet, terminalType_.c_str());
        break;
    case TELNET_EV_DO:
        if (event.neg.telopt == kWindowSize) {
            sizeAsked_ = true;
            sendWindowSize();
        }
        break;
    case TELNET_EV_DONT:
        if (event.neg.telopt == kWindowSize) sizeAsked_ = false;
        break;
    case TELNET_EV_ERROR:
        fprintf(stderr, "ERROR: %s\n", event.error.msg);
        break;
    default:
        break;
    }
}
