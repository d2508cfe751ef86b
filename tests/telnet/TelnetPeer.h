// ScriptedPeer: a one-connection Telnet peer for the tests, a socat
// listener on 127.0.0.1 that runs a shell script for the connection it
// accepts. The script writes the server's bytes (printf) and usually keeps
// what the client sends in a file (cat > FILE), so a test can check the
// exact bytes on the wire. The peer process is the test's own and is killed
// when the object goes.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/net/ScreenWait.h"

namespace telnettest {

// True once something listens on 127.0.0.1:port.
inline bool listening(uint16_t port) {
    char key[48];
    std::snprintf(key, sizeof key, " 0100007F:%04X 00000000:0000 0A ", unsigned(port));
    return screenwait::readFile("/proc/net/tcp").find(key) != std::string::npos;
}

class ScriptedPeer {
public:
    // The script is written to scriptFile (a path without ',' or ':', which
    // socat's address syntax would read) and run by sh.
    ScriptedPeer(uint16_t port, const std::string& scriptFile, const std::string& script) {
        std::ofstream(scriptFile) << script;
        std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
        std::string run = "SYSTEM:sh " + scriptFile;
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);  // the script's children go with the group
            // Never the test's own output: a peer left behind would hold
            // ctest's pipe open.
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execlp("socat", "socat", listen.c_str(), run.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int64_t deadline = screenwait::nowMs() + 30000;
        while (!listening(port) && screenwait::nowMs() < deadline) usleep(10000);
        ready_ = listening(port);
    }
    ~ScriptedPeer() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace telnettest
