// shellPluginSide: the shell's answers to the plug-in host (PluginShell),
// given through the current main frame and its tab area. Start-up hands one
// to loadPlugin before the frame exists; until then it reports no windows.
#pragma once
#include "ext/pluginHost.h"

class shellPluginSide final : public PluginShell {
public:
    HWND mainWindow() override;
    HWND toolBarWindow() override;
    HWND buttonBarWindow() override;
    bool isTerminal(HWND window) override;
    bool activeSession(int32_t& kind, HWND& window, SessionInfo& session) override;
    HWND openLocalSession(const std::u16string& title) override;
    bool readVersion(HMODULE module, ModuleVersion& out) override;
};
