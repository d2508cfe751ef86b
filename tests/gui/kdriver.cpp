// kdriver: the GUI driver as a command for shell scripts. Runs under Wine in
// the program's prefix and display; one subcommand per call, results on
// standard output, exit code 0 on success and 1 on failure.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <commctrl.h>

#include "tests/gui/driver/AppDriver.h"
#include "tests/gui/driver/Screenshot.h"

namespace {

// Printed on standard output for help or a missing command, and on standard error for an unknown
// one. The list is kept by hand, so a branch added to run needs its line here.
const char kUsage[] =
    "usage: kdriver COMMAND [ARGS]\n"
    "  start EXE            start the program (absolute Windows or Unix path) and wait for its "
    "window\n"
    "  wait [MS]            wait for the program's window\n"
    "  close [MS]           close the window and wait for the program to end; prints its exit "
    "code\n"
    "  command ID           send WM_COMMAND ID to the main window\n"
    "  post-command ID      post WM_COMMAND ID (for commands that open a dialog)\n"
    "  menu-state ID        menu bar item state: enabled|grayed checked|unchecked, or no-menu\n"
    "  has-menu             yes|no\n"
    "  toolbar-state ID     enabled|disabled checked|unchecked hidden|shown, or missing\n"
    "  status PART          status bar text of that part\n"
    "  type TEXT [CLASS]    post WM_CHAR for TEXT to the first child of CLASS (default "
    "MyShellConsole)\n"
    "  rclick X Y           right click at client coordinates of the main window\n"
    "  pixel X Y            colour (#rrggbb) at client coordinates of the main window\n"
    "  shot FILE.bmp        screenshot of the whole screen\n"
    "  windows              list the main window's descendants\n";

// A missing argument comes back as an empty string, so run can read both operands without checking
// argc; it also means an argument given as "" counts as left out.
std::string arg(int argc, wchar_t** argv, int i) {
    return i < argc ? toUtf8(toU16(argv[i])) : std::string();
}

// Windows path for a Unix or Windows argument.
std::u16string windowsPath(const std::string& path) {
    // A leading slash marks a Unix path: /tmp/a.bmp goes through dosPath, while C:\a.bmp is only
    // converted to UTF-16.
    return !path.empty() && path[0] == '/' ? dosPath(path) : fromUtf8(path);
}

// Needs an attached frame. With the client area's origin at 100,50 on the screen, client point
// 10,20 becomes 110,70.
POINT clientPoint(const AppDriver& app, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(app.frame(), &p);
    return p;
}

int run(int argc, wchar_t** argv) {
    const std::string cmd = arg(argc, argv, 1);
    const std::string a = arg(argc, argv, 2), b = arg(argc, argv, 3);
    AppDriver app;
    if (cmd == "start") {
        if (!app.start(windowsPath(a)) || !app.waitForFrame()) {
            std::fprintf(stderr, "kdriver: the program did not show its window\n");
            return 1;
        }
        std::printf("pid %u window %p\n", static_cast<unsigned>(app.processId()),
                    static_cast<void*>(app.frame()));
        return 0;
    }
    // Handled before attach, so a screenshot can be taken even when the program shows no window.
    if (cmd == "shot") {
        Screenshot shot;
        return shot.capture() && shot.saveBmp(wz(windowsPath(a))) ? 0 : 1;
    }
    if (cmd.empty() || cmd == "help" || cmd == "--help") {
        std::fputs(kUsage, stdout);
        return cmd.empty() ? 1 : 0;
    }
    // Only wait takes its operand as the timeout in milliseconds: "wait 20000" allows 20000, but
    // "command 32771" keeps 5000, since its operand is an ID.
    if (!app.attach(cmd == "wait" && !a.empty() ? std::atoi(a.c_str()) : 5000)) {
        std::fprintf(stderr, "kdriver: no program window found\n");
        return 1;
    }
    const UINT id = static_cast<UINT>(std::atoi(a.c_str()));
    if (cmd == "wait") {
        std::printf("window %p\n", static_cast<void*>(app.frame()));
    } else if (cmd == "close") {
        DWORD code = 0;
        // The program's exit code is printed, not passed on: kdriver still returns 0 when the
        // program ended with another code.
        if (!app.close(a.empty() ? AppDriver::kTimeout : std::atoi(a.c_str()), &code)) return 1;
        std::printf("exit %u\n", static_cast<unsigned>(code));
    } else if (cmd == "command") {
        app.command(id);
    } else if (cmd == "post-command") {
        // Posting returns at once, whereas a sent command that opens a modal dialog would not
        // return until that dialog closed.
        app.postCommand(id);
    } else if (cmd == "has-menu") {
        std::puts(app.hasMenuBar() ? "yes" : "no");
    } else if (cmd == "menu-state") {
        const LONG state = app.menuState(id);
        // -1 has every bit set, so it must be caught before the flag tests, which would read it as
        // grayed and checked. Both outcomes here still exit with 0.
        if (state == -1)
            std::puts(app.hasMenuBar() ? "missing" : "no-menu");
        else
            std::printf("%s %s\n", state & MF_GRAYED ? "grayed" : "enabled",
                        state & MF_CHECKED ? "checked" : "unchecked");
    } else if (cmd == "toolbar-state") {
        const LRESULT state = app.toolbarState(id);
        if (state == -1) {
            std::puts("missing");
            // Unlike menu-state, a missing button makes the call fail, so a script can test the
            // exit code alone.
            return 1;
        }
        std::printf("%s %s %s\n", state & TBSTATE_ENABLED ? "enabled" : "disabled",
                    state & TBSTATE_CHECKED ? "checked" : "unchecked",
                    state & TBSTATE_HIDDEN ? "hidden" : "shown");
    } else if (cmd == "status") {
        std::puts(toUtf8(app.statusText(std::atoi(a.c_str()))).c_str());
    } else if (cmd == "type") {
        HWND target = app.child(b.empty() ? L"MyShellConsole" : wz(fromUtf8(b)));
        if (!target) return 1;
        app.typeText(target, fromUtf8(a));
    } else if (cmd == "rclick") {
        app.rightClick(clientPoint(app, std::atoi(a.c_str()), std::atoi(b.c_str())));
    } else if (cmd == "pixel") {
        Screenshot shot;
        if (!shot.capture()) return 1;
        const POINT p = clientPoint(app, std::atoi(a.c_str()), std::atoi(b.c_str()));
        // A COLORREF holds red in its lowest byte, so the value 0x00123456 prints as #563412.
        const COLORREF c = shot.pixel(p.x, p.y);
        std::printf("#%02x%02x%02x\n", GetRValue(c), GetGValue(c), GetBValue(c));
    } else if (cmd == "windows") {
        for (HWND w : app.children(L"*")) {
            // These are screen coordinates, whereas rclick and pixel expect client ones, so a
            // position listed here can't be handed to them unchanged.
            const RECT r = AppDriver::screenRect(w);
            std::printf("%p %-24s %s %d,%d %dx%d \"%s\"\n", static_cast<void*>(w),
                        toUtf8(AppDriver::className(w)).c_str(),
                        IsWindowVisible(w) ? "visible" : "hidden", static_cast<int>(r.left),
                        static_cast<int>(r.top), static_cast<int>(r.right - r.left),
                        static_cast<int>(r.bottom - r.top), toUtf8(AppDriver::text(w)).c_str());
        }
    } else {
        // An unknown command gets here only after attach succeeded; without a program window it
        // ends with that error instead.
        std::fputs(kUsage, stderr);
        return 1;
    }
    return 0;
}

}  // namespace

// The C runtime looks up wmain by its unmangled name, hence the C linkage.
extern "C" int wmain(int argc, wchar_t** argv) { return run(argc, argv); }
