// The sample plug-in shipped with Kestrum: one tool-bar button, "New Local
// Session", that opens a Local terminal in a new tab. It installs nothing
// else (no filter, no hooks on terminals) and shows the smallest complete
// use of the plug-in interface. Built as a Windows DLL with mingw-w64.
#include "ext/pluginApi.h"

namespace {

constexpr int kNewLocalSession = 40100;  // command id of the button, outside the program's range
constexpr int kButtonIcon = 1;           // icon resource of this DLL (samplePlugin.rc)
constexpr int kAfterConnect = 3;         // before the third built-in row: right after "Connect to host"

KestrumOpenLocalSessionFn openLocalSession = nullptr;

KestrumButtonRow buttons[] = {
    {kNewLocalSession, kButtonIcon, 0, L"New Local Session"},
};

int __cdecl toolbarHook(int* insertIndex, KestrumButtonRow** rows, int* count) {
    *insertIndex = kAfterConnect;
    *rows = buttons;
    *count = 1;
    return 1;
}

int __cdecl commandHook(int commandId) {
    if (commandId != kNewLocalSession) return -1;  // not ours: the program handles it
    openLocalSession(L"Local Terminal");
    return 0;
}

template <typename F>
F hostFunction(KestrumGetFunction get, unsigned id) {
    return reinterpret_cast<F>(get(id));
}

}  // namespace

extern "C" __declspec(dllexport) int __cdecl KestrumPluginEntry(KestrumGetFunction getFunction, int, int) {
    auto registerHook = hostFunction<KestrumRegisterFn>(getFunction, kHostRegister);
    openLocalSession = hostFunction<KestrumOpenLocalSessionFn>(getFunction, kHostOpenLocalSession);
    if (!registerHook || !openLocalSession) return 0;
    registerHook(kHookToolbar, reinterpret_cast<KestrumFunction>(&toolbarHook));
    registerHook(kHookCommand, reinterpret_cast<KestrumFunction>(&commandHook));
    return 1;
}
