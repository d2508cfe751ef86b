// The user's key agent over its Unix socket: a connection that cannot
// hang the caller, one bounded request and reply (the agent protocol: a
// four-byte length, then the message), and the relay that serves the agent
// channels a server opens on a session with agent forwarding.
#pragma once
#include <libssh2.h>

#include <cstdint>
#include <string>
#include <vector>

// A connected socket (close-on-exec, blocking) or -1 with the errno value
// in *error. A listener whose backlog is full counts as not answering
// (EAGAIN) rather than keeping the caller waiting.
int connectAgent(const std::string& path, int* error);

// Sends one message (its length is added) and reads one whole reply, each
// step within limitMs. False when the agent failed, closed or took longer.
bool agentTransact(int fd, const std::string& message, std::string& reply, int32_t limitMs);

// Serves forwarded agent channels on the worker's thread. Each channel gets
// a connection of its own to the agent (as OpenSSH's client does); every
// whole request read from the channel goes there and the reply goes back.
// An agent that is gone or fails answers SSH_AGENT_FAILURE, so the program
// on the server never waits for it.
class AgentRelay {
public:
    AgentRelay(LIBSSH2_SESSION* session, std::string agentPath, int32_t limitMs)
        : session_(session), agentPath_(std::move(agentPath)), limitMs_(limitMs) {}
    ~AgentRelay();
    AgentRelay(const AgentRelay&) = delete;
    AgentRelay& operator=(const AgentRelay&) = delete;

    void adopt(LIBSSH2_CHANNEL* channel);
    // One pass over the channels; reads only what libssh2 already holds for
    // them. True when it did something, so the caller reads again before it
    // sleeps (reading a channel may have queued data of others).
    bool serve();

private:
    struct Forwarded {
        LIBSSH2_CHANNEL* channel = nullptr;
        int agent = -1;
        std::string pending;  // a request not yet whole
        bool closing = false;
    };
    bool serveOne(Forwarded& forwarded);
    std::string answer(Forwarded& forwarded, const std::string& request);

    LIBSSH2_SESSION* session_;
    std::string agentPath_;
    int32_t limitMs_;
    std::vector<Forwarded> channels_;
};
