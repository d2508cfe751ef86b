// Process-wide SSH settings, guarded by one lock: they are set at start-up
// (or by tests between connections) and read by every worker that connects.
#include "net/ssh/SshLibrary.h"

#include <libssh2.h>

#include <sys/stat.h>

#include <mutex>

namespace {

std::mutex gLock;  // guards gKnownHosts, gKeyFolder, gAgentSocket, gResolver, gTimeouts
std::string gKnownHosts;
std::string gKeyFolder;
std::string gAgentSocket;
KeyPathResolver gResolver = nullptr;
SshTimeouts gTimeouts;

}  // namespace

extern "C" int knetSshInit(void) { return libssh2_init(0); }

extern "C" void knetSshExit(void) { libssh2_exit(); }

extern "C" void knetSetKnownHostsFile(const char* path) {
    std::lock_guard<std::mutex> guard(gLock);
    gKnownHosts = path != nullptr ? path : "";
}

extern "C" void knetSetDefaultKeyFolder(const char* path) {
    std::lock_guard<std::mutex> guard(gLock);
    gKeyFolder = path != nullptr ? path : "";
}

extern "C" void knetSetAgentSocket(const char* path) {
    std::lock_guard<std::mutex> guard(gLock);
    gAgentSocket = path != nullptr ? path : "";
}

void setKeyPathResolver(KeyPathResolver resolver) {
    std::lock_guard<std::mutex> guard(gLock);
    gResolver = resolver;
}

std::vector<std::string> keyFilesFor(const std::string& sessionKeyFile) {
    std::string folder;
    KeyPathResolver resolver;
    {
        std::lock_guard<std::mutex> guard(gLock);
        folder = gKeyFolder;
        resolver = gResolver;
    }
    // A named file is tried even when it is missing, so that the user learns why.
    if (!sessionKeyFile.empty()) return {resolver ? resolver(sessionKeyFile) : sessionKeyFile};
    std::vector<std::string> files;
    if (folder.empty()) return files;
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        std::string path = folder + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
    }
    return files;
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

std::string agentSocket() {
    std::lock_guard<std::mutex> guard(gLock);
    return gAgentSocket;
}
