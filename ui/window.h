// window: the base of every window object. It binds a Win32 window to its
// object through the one window router (registered classes) or the one
// control router (wrapped common controls), and gives every window the same
// layout operations. A hidden or never-created window reports height and
// width 0, so layouts that subtract children close the gap by themselves.
#pragma once
#include <windows.h>

class window {
public:
    window() = default;
    window(const window&) = delete;
    window& operator=(const window&) = delete;

    // Slot order is part of the design; keep it.
    virtual ~window();                                   // 0: destroys the window if it exists
    virtual void create(HINSTANCE instance, HWND parent);  // 1: remembers both, registers the class if needed
    virtual void release();                              // 2: deletes the object
    virtual void fitToParent();                          // 3: fills the parent's client area
    virtual void moveTo(const RECT& r);                  // 4: MoveWindow onto r, repainting
    virtual int height();                                // 5: 0 while hidden
    virtual int width();                                 // 6: 0 while hidden
    virtual void setFocus();                             // 7
    virtual bool isVisible();                            // 8
    virtual void show(int flag);                         // 9: SW_SHOW when non-zero, else SW_HIDE
    // 10: the message handler. -1 leaves the message to the default procedure
    // (DefWindowProcW, or the control's own procedure for a subclassed
    // control, where 0 means the same); any other value is the result.
    virtual LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual ATOM registerClass();                        // 11: base registers nothing
    virtual const WCHAR* className();                    // 12: base has none

    HWND hwnd() const { return handle; }
    HINSTANCE module() const { return instance; }

protected:
    // Window classes of the program: all share the window router.
    ATOM registerWindowClass(UINT style, HCURSOR cursor, HBRUSH background, HICON icon = nullptr,
                             HICON smallIcon = nullptr, const WCHAR* menu = nullptr);
    // CreateWindowExW(0, className(), title, WS_CHILD | style, 0, 0, 0, 0,
    // parent, no menu, instance, this): the router binds the handle during it.
    HWND createChild(const WCHAR* title, DWORD style);
    // Binds a common control created by this object: the object goes into
    // its GWLP_USERDATA and its window procedure is replaced by the control
    // router (which answers 1 when windowProc returns non-zero, else passes
    // the message to the control's own procedure).
    void subclassControl(HWND control);

    static LRESULT CALLBACK windowRouter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK controlRouter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance = nullptr;
    HWND handle = nullptr;
    HWND parent = nullptr;

private:
    WNDPROC controlProc = nullptr;  // the wrapped control's own procedure
};
