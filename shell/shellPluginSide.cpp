// The plug-in host's view of the shell.
#include "shell/shellPluginSide.h"

#include "shell/frame.h"
#include "view/terminal.h"

namespace {
// Answers the plug-in host's questions by asking the current main frame anew on each call, so no
// window or pane is remembered here. A frame object without a window counts as no frame, and the
// answers are then null or false.
frame* liveFrame() {
    frame* f = currentFrame();
    return f && f->hwnd() ? f : nullptr;
}
}  // namespace

HWND shellPluginSide::mainWindow() { return liveFrame() ? liveFrame()->hwnd() : nullptr; }

HWND shellPluginSide::toolBarWindow() { return liveFrame() ? liveFrame()->toolbar().hwnd() : nullptr; }

HWND shellPluginSide::buttonBarWindow() { return liveFrame() ? liveFrame()->buttonBarWindow() : nullptr; }

bool shellPluginSide::isTerminal(HWND window) { return liveFrame() && liveFrame()->tabs().isTerminal(window); }

bool shellPluginSide::activeSession(int32_t& kind, HWND& window, SessionInfo& session) {
    frame* f = liveFrame();
    pane* active = f ? f->tabs().activePane() : nullptr;
    if (!active) return false;
    session = active->sessionCopy();
    // A terminal is kind 1 and any other pane kind 2. Without an active pane the three outputs
    // stay untouched.
    kind = dynamic_cast<terminal*>(active) ? 1 : 2;
    window = active->hwnd();
    return true;
}

HWND shellPluginSide::openLocalSession(const std::u16string& title) {
    frame* f = liveFrame();
    return f ? f->openLocalSession(title) : nullptr;
}

bool shellPluginSide::readVersion(HMODULE module, ModuleVersion& out) { return readModuleVersion(module, out); }
