// SshForwards: the TCP forwards of one SSH2 session (PortForward), run by
// the shell worker in its own loop beside the shell channel. Every
// listener and every forwarded connection is a non-blocking socket; every
// connection has its own channel ("direct-tcpip" for local and dynamic
// forwards, "forwarded-tcpip" for remote ones). libssh2 is driven
// non-blocking for these calls only, and a packet it leaves half sent is
// finished before the next call, so the shell's own blocking calls are
// never refused.
//
//   SshForwards forwards(link.session(), link.socket(), note, keepGoing);
//   forwards.open(session.forwards);   // listeners; notes for failures
//   each pass:  forwards.service();    // true when anything moved
//   idle wait:  also on forwards.waitSet()
//   end:        forwards.closeAll();   // before the session is freed
#pragma once
#include <libssh2.h>
#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/PortForward.h"

class SshForwards {
public:
    using Note = std::function<void(const std::string&)>;
    using KeepGoing = std::function<bool()>;
    using Clock = std::function<int64_t()>;  // milliseconds

    SshForwards(LIBSSH2_SESSION* session, int sshSocket, Note note, KeepGoing keepGoing);
    ~SshForwards();
    SshForwards(const SshForwards&) = delete;
    SshForwards& operator=(const SshForwards&) = delete;

    // Worker thread, the session blocking. Listens for every complete
    // forward; one that cannot listen (a port in use, a remote forward the
    // server refuses) gets a note and the others still open.
    void open(const std::vector<PortForward>& forwards);

    // One pass: accepts, opens channels, moves bytes both ways, ends
    // connections whose either end closed. The session is blocking again
    // when it returns. True when anything happened (the loop should not
    // sleep); false when every connection waits for its peers.
    bool service();

    // The local descriptors to wait on besides the SSH socket, as the last
    // service() left them.
    std::vector<pollfd>& waitSet() { return waitSet_; }

    // Stops listening and ends every connection; channels still closing
    // when the session's teardown begins are left to libssh2's free.
    void closeAll();

    size_t listenerCount() const;
    size_t connectionCount() const;

    // Tests: the time a SOCKS client gets to send its whole request.
    static constexpr int64_t kSocksRequestMs = 10000;

    struct Tunnel;
    struct Listener;

private:
    template <typename Call>
    auto settle(Call call) -> decltype(call());
    bool waitWritable();
    bool outboundPending() const;

    void acceptLocal(Listener& listener);
    void acceptRemote(Listener& listener);
    bool openNext();
    bool serviceSocks(Tunnel& t);
    bool serviceConnecting(Tunnel& t);
    bool serviceOpen(Tunnel& t);
    bool finishClosing(Tunnel& t);
    void endTunnel(Tunnel& t);
    void refreshWaitSet();

    LIBSSH2_SESSION* session_;
    int sshSocket_;
    Note note_;
    KeepGoing keepGoing_;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::vector<std::unique_ptr<Tunnel>> tunnels_;
    std::vector<pollfd> waitSet_;
};
