// The window base, its router for registered classes and its router for
// subclassed common controls. No exception may leave a window procedure:
// both routers catch, report on stderr and let the default answer.
#include "ui/window.h"

#include <cstdio>
#include <exception>

namespace {

// Ties a Win32 window to its C++ object through the pointer in GWLP_USERDATA, which both routers
// look up for every message. A window of a registered class is bound while it is being created, a
// common control when subclassControl swaps its procedure. Messages then reach the virtual
// windowProc, and its result decides whether the default procedure also runs. WM_NCDESTROY cuts
// the link from both sides. create must run before createChild, which uses the instance and parent
// stored there.
window* objectOf(HWND hwnd) { return reinterpret_cast<window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// The object's windowProc, or `fallback` when it throws.
LRESULT callSafely(const char* where, window* self, UINT message, WPARAM wParam, LPARAM lParam, LRESULT fallback) {
    // Each router passes the fallback that it reads as "not handled", so after an exception the
    // message still gets its default treatment.
    try {
        return self->windowProc(message, wParam, lParam);
    } catch (const std::exception& e) {
        fprintf(stderr, "%s: exception in message %u: %s\n", where, message, e.what());
    } catch (...) {
        fprintf(stderr, "%s: exception in message %u: unknown\n", where, message);
    }
    return fallback;
}

}  // namespace

window::~window() {
    // DestroyWindow sends its messages before it returns, but the derived part of the object is
    // already gone, so they reach window::windowProc and not an override. A class that must handle
    // WM_DESTROY has to destroy its window earlier.
    if (handle) DestroyWindow(handle);
}

void window::create(HINSTANCE inst, HWND parentWindow) {
    instance = inst;
    parent = parentWindow;
    const WCHAR* name = className();
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    // A second object of the same class finds it registered and skips this; a class without a name
    // has nothing to register.
    if (name && !GetClassInfoExW(instance, name, &info)) registerClass();
}

// The object must come from new, and the caller must not touch it afterwards.
void window::release() { delete this; }

void window::fitToParent() {
    RECT r{};
    GetClientRect(parent ? parent : handle, &r);
    moveTo(r);
}

// A RECT holds edges but MoveWindow wants a size: left 10 and right 110 give width 100.
void window::moveTo(const RECT& r) { MoveWindow(handle, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE); }

int window::height() {
    // IsWindowVisible is also false when an ancestor is hidden, so the size reads 0 then too.
    if (!IsWindowVisible(handle)) return 0;
    RECT r{};
    GetWindowRect(handle, &r);
    return r.bottom - r.top;
}

int window::width() {
    if (!IsWindowVisible(handle)) return 0;
    RECT r{};
    GetWindowRect(handle, &r);
    return r.right - r.left;
}

void window::setFocus() { SetFocus(handle); }
bool window::isVisible() { return IsWindowVisible(handle) != FALSE; }
void window::show(int flag) { ShowWindow(handle, flag ? SW_SHOW : SW_HIDE); }
LRESULT window::windowProc(UINT, WPARAM, LPARAM) { return -1; }
ATOM window::registerClass() { return 0; }
const WCHAR* window::className() { return nullptr; }

ATOM window::registerWindowClass(UINT style, HCURSOR cursor, HBRUSH background, HICON icon, HICON smallIcon,
                                 const WCHAR* menu) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = windowRouter;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = smallIcon;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszMenuName = menu;
    wc.lpszClassName = className();
    return RegisterClassExW(&wc);
}

HWND window::createChild(const WCHAR* title, DWORD style) {
    // The last argument comes back as lpCreateParams in WM_NCCREATE. The window starts with size 0
    // and shows nothing until it is moved.
    return CreateWindowExW(0, className(), title, WS_CHILD | style, 0, 0, 0, 0, parent, nullptr, instance, this);
}

void window::subclassControl(HWND control) {
    handle = control;
    // The pointer goes in before the procedure is swapped; the other way round, controlRouter
    // could get a message without finding its object.
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    controlProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&window::controlRouter)));
}

LRESULT CALLBACK window::windowRouter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_NCCREATE find no object and go straight to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<window*>(cs->lpCreateParams);
        if (self) {
            self->handle = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    }
    window* self = objectOf(hwnd);
    if (self) {
        LRESULT result = callSafely("windowRouter", self, message, wParam, lParam, -1);
        // The window is gone after this message: unbind it so that the
        // object's destructor does not destroy a recycled handle.
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            self->handle = nullptr;
        }
        if (result != -1) return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK window::controlRouter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    window* self = objectOf(hwnd);
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    // Copied before the handler runs, since it is needed at the end, after the object has been
    // unbound on WM_NCDESTROY.
    WNDPROC own = self->controlProc;
    LRESULT result = callSafely("controlRouter", self, message, wParam, lParam, 0);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // The control gets its own procedure back, and unless the handler claimed the message,
        // that procedure still receives WM_NCDESTROY below.
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        self->handle = nullptr;
    }
    // The handler's value is not passed on: a return of 5 reaches the sender as 1.
    if (result != 0 && result != -1) return 1;
    return CallWindowProcW(own, hwnd, message, wParam, lParam);
}
