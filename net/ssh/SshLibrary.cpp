// Process-wide SSH settings, guarded by one lock: they are set at start-up
// (or by tests between connections) and read by every worker that connects.
#include "net/ssh/SshLibrary.h"

#include <libssh2.h>

#include <mutex>

namespace {

std::mutex gLock;  // guards gKnownHosts, gTimeouts
std::string gKnownHosts;
SshTimeouts gTimeouts;

}  // namespace

extern "C" int knetSshInit(void) { return libssh2_init(0); }

extern "C" void knetSshExit(void) { libssh2_exit(); }

extern "C" void knetSetKnownHostsFile(const char* path) {
    std::lock_guard<std::mutex> guard(gLock);
    gKnownHosts = path != nullptr ? path : "";
}

void setSshTimeouts(const SshTimeouts& timeouts) {
    std::lock_guard<std::mutex> guard(gLock);
    gTimeouts = timeouts;
}

SshTimeouts sshTimeouts() {
    std::lock_guard<std::mutex> guard(gLock);
    return gTimeouts;
}

std::string knownHostsFile() {
    std::lock_guard<std::mutex> guard(gLock);
    return gKnownHosts;
}
