// ButtonBarHost: what the button bar needs from the program around it. The
// main frame implements it and hands it to the bar; the bar never reaches
// the frame in any other way. Every call comes on the GUI thread.
#pragma once
#include <vector>

#include <windows.h>

#include "config/GlobalSettings.h"

class ButtonBarHost {
public:
    // The message the text receiver takes, sent with SendMessageW: wParam
    // a NUL-terminated 8-bit string.
    static constexpr UINT kSendText = 11027;
    // The window that takes a run button's text (kSendText). May be null.
    virtual HWND textReceiver() = 0;
    // The stored categories (GlobalSettings): read when the bar is created,
    // replaced when it stores its categories at exit.
    virtual std::vector<ButtonCategory>& storedCategories() = 0;
    // The program's icon id at size x size pixels, or null; the host owns it.
    virtual HICON icon(int id, int size) = 0;
    // A category or button was added, changed or deleted: the host takes
    // the categories (storeCategories) and writes them out soon.
    virtual void categoriesChanged() {}

protected:
    ~ButtonBarHost() = default;
};
