// The program's entry point: single instance, DPI, settings, the log
// writer, Windows Sockets, the SSH library, the main frame and the message
// loop; after the loop the log writer is stopped (5 seconds at most), the
// settings are saved and the frame is torn down.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <memory>

#include "config/PasswordCrypt.h"
#include "ext/pluginHost.h"
#include "net/ssh/SshLibrary.h"
#include "net/serial/SerialWorker.h"
#include "net/ssh/SshWorker.h"
#include "net/telnet/TelnetWorker.h"
#include "res/resource.h"
#include "shell/dlgMasterPassword.h"
#include "shell/frame.h"
#include "shell/shellPluginSide.h"
#include "ui/guiCall.h"
#include "ui/modelessDialogs.h"
#include "ui/program.h"
#include "ui/scale.h"
#include "ui/wideText.h"
#include "view/connectionEnv.h"

namespace {

// A session's key file as the user named it (ANSI) to the path the SSH
// library opens; empty when Wine has no Unix name for it.
std::string keyFilePath(const std::string& name) { return unixPath(toWide(name, CP_ACP)); }

// The user's default keys, where OpenSSH for Windows keeps them.
void setDefaultKeyFolder() {
    WCHAR profile[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    std::string folder = unixPath(u16(profile) + u"\\.ssh");
    if (!folder.empty()) knetSetDefaultKeyFolder(folder.c_str());
}

// The key agent SSH_AUTH_SOCK names. Wine passes the Unix environment on,
// so this is the Unix socket of the user's ssh-agent. The SSH library here
// speaks to Unix agents only: OpenSSH for Windows' agent pipe and Pageant
// are not reached.
void setAgentSocket() {
    WCHAR path[1024];
    DWORD n = GetEnvironmentVariableW(L"SSH_AUTH_SOCK", path, 1024);
    if (n == 0 || n >= 1024) return;
    knetSetAgentSocket(toNarrow(u16(path), CP_UTF8).c_str());
}

// A second start while the first instance shows the exact title hands over
// to it; in every other case this start goes on. The mutex stays open for
// the life of the process.
bool handOverToFirstInstance() {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Kestrum");
    if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS) return false;
    HWND first = FindWindowW(nullptr, L"Kestrum");
    if (!first) return false;
    SwitchToThisWindow(first, TRUE);
    ShowWindow(first, SW_SHOWNORMAL);
    return true;
}

// " - Powered by <product> V1.2.3.4" after the title, for a plug-in that
// names a product in its version resource.
void appendPluginTitle(HWND frameWindow) {
    std::u16string suffix = pluginTitleSuffix();
    if (suffix.empty()) return;
    WCHAR title[1024] = {};
    GetWindowTextW(frameWindow, title, 1024);
    SetWindowTextW(frameWindow, wz(u16(title) + suffix));
}

int messageLoop(HINSTANCE instance, HWND frameWindow) {
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A transfer's progress dialog takes its own keys; the frame's
        // accelerators work everywhere else.
        if (routeModelessDialogMessage(msg)) continue;
        if (TranslateAcceleratorW(frameWindow, accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    setProgramInstance(instance);
    setGuiThread();
    if (handOverToFirstInstance()) return 0;
    readScreenDpi();
    // Stored passwords are turned back while the file is read.
    if (PasswordKeyPair* keys = configContext().keys; keys && keys->isLocked() && keys->isProtected())
        askMasterPassword(nullptr, *keys);
    loadProgramSettings();
    logWriter().start();

    WSADATA wsa;
    int error = WSAStartup(MAKEWORD(2, 0), &wsa);
    if (error != 0) {
        fprintf(stderr, "WSAStartup failed with error: %d\n", error);
        logWriter().stop();  // no thread may outlive the return
        return 0;
    }
    knetSshInit();
    // Host keys the user trusted, in OpenSSH's format beside the
    // configuration file.
    std::string folder = configContext().folder;
    if (!folder.empty()) knetSetKnownHostsFile((folder + "/known_hosts").c_str());
    setKeyPathResolver(keyFilePath);
    setDefaultKeyFolder();
    setAgentSocket();
    workerRegistry().set(ProtocolKind::SSH2, runSshWorker);
    workerRegistry().set(ProtocolKind::Telnet, runTelnetWorker);
    workerRegistry().set(ProtocolKind::Serial, runSerialWorker);
    static shellPluginSide pluginSide;
    loadPlugin(programFolder(), pluginSide);

    auto mainFrame = std::make_unique<frame>();
    setCurrentFrame(mainFrame.get());
    bool created = mainFrame->createMainWindow(instance);
    SetWindowTextW(mainFrame->hwnd(), mainFrame->title());
    if (created) {
        ShowWindow(mainFrame->hwnd(), SW_SHOWMAXIMIZED);
        UpdateWindow(mainFrame->hwnd());
        appendPluginTitle(mainFrame->hwnd());
        reportUnreadableSettings(mainFrame->hwnd());
    }
    int exitCode = created ? messageLoop(instance, mainFrame->hwnd()) : 0;

    // The sessions ended when the window closed (frame::onClose); what
    // remains is the program's own state.
    logWriter().stop(FileWriter::kStopWaitMs);
    saveProgramSettings();
    setCurrentFrame(nullptr);
    mainFrame.reset();
    return exitCode;
}
