// JumpTunnel: one hop of a jump-host chain. A logged-in link to the jump
// host opens a "direct-tcpip" channel to the next host, and a thread of
// the tunnel's own moves bytes between that channel and one end of a
// socket pair; the next link runs its whole SSH2 session over the other
// end (SshLink::openOver), host-key check and login included.
//
// From open() until the tunnel is destroyed only the tunnel's thread
// touches the jump link; the owner destroys the tunnels after the link
// that runs through them, last hop first.
#pragma once
#include <libssh2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class SshLink;

class JumpTunnel {
public:
    JumpTunnel() = default;
    ~JumpTunnel();
    JumpTunnel(const JumpTunnel&) = delete;
    JumpTunnel& operator=(const JumpTunnel&) = delete;

    // Owner's thread, link logged in. Opens the channel to host:port (the
    // link blocking, within its time limit) and starts the thread. The near
    // end of the pair, for the next link to own; -1 when the channel was
    // refused or the pair or thread could not be made, with why.
    int open(std::unique_ptr<SshLink> link, const std::string& host, uint16_t port, std::string& why);

    // Any thread: why the jump host's side ended on its own (its connection
    // failed or the channel closed while the next hop still used it);
    // empty while it carries bytes or after a plain end.
    std::string lost() const;

private:
    void pump();
    void fail(const std::string& why);

    std::unique_ptr<SshLink> link_;
    LIBSSH2_CHANNEL* channel_ = nullptr;
    int far_ = -1;  // the pump's end of the pair
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lostLock_;
    std::string lost_;
};
