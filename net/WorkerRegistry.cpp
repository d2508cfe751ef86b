// WorkerRegistry: a table indexed by ProtocolKind.
#include "net/WorkerRegistry.h"

// Both methods check the index against kKinds: a kind of 4 is ignored by set and finds nullptr.
void WorkerRegistry::set(ProtocolKind kind, WorkerEntry entry) {
    auto i = int32_t(kind);
    if (i >= 0 && i < kKinds) entries_[i] = entry;
}

WorkerEntry WorkerRegistry::find(ProtocolKind kind) const {
    auto i = int32_t(kind);
    return (i >= 0 && i < kKinds) ? entries_[i] : nullptr;
}
