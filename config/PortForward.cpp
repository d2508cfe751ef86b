// PortForward: kind names, completeness and the one-line text.
#include "config/PortForward.h"

#include <cstring>

namespace {
const char* const kKindText[] = {"L", "R", "D"};
}

const char* forwardKindText(ForwardKind kind) {
    const auto i = size_t(kind);
    return i < 3 ? kKindText[i] : "?";
}

bool forwardKindFromText(const char* text, ForwardKind& kind) {
    for (size_t i = 0; i < 3; ++i)
        if (std::strcmp(text, kKindText[i]) == 0) {
            kind = ForwardKind(i);
            return true;
        }
    return false;
}

bool forwardIsComplete(const PortForward& f) {
    if (f.listenPort == 0 || f.listenHost.empty()) return false;
    if (f.kind == ForwardKind::Dynamic) return true;
    return !f.destHost.empty() && f.destPort != 0;
}

std::string forwardText(const PortForward& f) {
    std::string text = std::string(forwardKindText(f.kind)) + " " + f.listenHost + ":" + std::to_string(f.listenPort);
    if (f.kind != ForwardKind::Dynamic) text += " -> " + f.destHost + ":" + std::to_string(f.destPort);
    return text;
}
