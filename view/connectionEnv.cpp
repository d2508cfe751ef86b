// The connection services of the running program.
#include "view/connectionEnv.h"

#include "ui/Win32ThreadStarter.h"
#include "ui/program.h"

WorkerRegistry& workerRegistry() {
    static WorkerRegistry registry;
    return registry;
}

namespace {

// Shared by the setter and the builder below, so a jump chain source may be set before or after
// the first connectionEnv() call: the build fills the other fields and leaves jumpChain alone.
ConnectionEnv& envStore() {
    static ConnectionEnv env;
    return env;
}

}  // namespace

void setJumpChainSource(std::function<JumpChain(const SessionInfo&)> source) {
    envStore().jumpChain = std::move(source);
}

const ConnectionEnv& connectionEnv() {
    static Win32ThreadStarter starter;
    ConnectionEnv& env = envStore();
    static bool built = false;
    // A plain flag without a lock. The dump folder is worked out once here and kept.
    if (!built) {
        built = true;
        env.threads = &starter;
        env.workers = &workerRegistry();
        env.fileWriter = &logWriter();
        env.dumpFolder = unixPath(configFolder());
    }
    return env;
}
