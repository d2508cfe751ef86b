// TelnetProtocol: the Telnet layer of a connection, on libtelnet. Received
// bytes go through libtelnet's parser: text reaches the peer's received(),
// negotiation is answered from the option table, and a terminal-type
// request (SB TTYPE SEND) is answered with the terminal type the terminal
// emulates, and once the server asks for the window size (DO NAWS) the size
// goes out as RFC 1073 says, then again at every change. Outgoing text is
// IAC-escaped (0xFF goes out as FF FF) and every byte for the wire goes to
// the peer's write(). No sockets here: the worker owns the transport, and
// the fuzz target drives this class alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;
union telnet_event_t;

class TelnetPeer {
public:
    virtual ~TelnetPeer() = default;
    // Text from the server, negotiation removed.
    virtual void received(const uint8_t* bytes, size_t length) = 0;
    // Bytes for the wire. False: the transport failed; the connection ends.
    virtual bool write(const uint8_t* bytes, size_t length) = 0;
};

class TelnetProtocol {
public:
    // Option numbers as they go on the wire. 70 is the option this client
    // refuses locally and accepts from the server (libtelnet calls it MSSP).
    static constexpr unsigned char kEcho = 1;
    static constexpr unsigned char kTerminalType = 24;
    static constexpr unsigned char kWindowSize = 31;
    static constexpr unsigned char kOption70 = 70;
    static constexpr unsigned char kCompress2 = 86;

    // terminalType is what a TTYPE SEND is answered with.
    explicit TelnetProtocol(TelnetPeer& peer, std::string terminalType = "linux");
    ~TelnetProtocol();
    TelnetProtocol(const TelnetProtocol&) = delete;
    TelnetProtocol& operator=(const TelnetProtocol&) = delete;

    // Bytes read from the server, split anywhere.
    void receive(const uint8_t* bytes, size_t length);
    // Text typed or pasted by the user.
    void send(const uint8_t* bytes, size_t length);
    // The terminal's size in characters; sent when it differs from the
    // size last sent and the server has asked for it. Sizes outside
    // 1..65535 are sent clamped into it.
    void setWindowSize(int32_t rows, int32_t cols);
    // True once a write of the peer failed (or libtelnet could not start).
    bool failed() const { return failed_; }

private:
    static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void handle(telnet_t* telnet, const telnet_event_t& event);
    void sendWindowSize();

    TelnetPeer& peer_;
    std::string terminalType_;
    telnet_t* telnet_ = nullptr;
    bool failed_ = false;
    bool sizeAsked_ = false;  // the server agreed to NAWS
    int32_t rows_ = 0, cols_ = 0;          // the terminal's size; 0: not known yet
    int32_t sentRows_ = 0, sentCols_ = 0;  // the size the server last got
};
