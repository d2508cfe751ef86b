// The main window's tool bar: its table and its UiState rules.
#include "shell/toolbarFrame.h"

#include <commctrl.h>

#include "ext/pluginHost.h"
#include "res/resource.h"

// Builds the main window's tool bar from rows of data. The create method takes the built-in rows,
// asks the plug-in host for more rows and a position, joins them through mergeToolButtons, appends
// a separator and the send-to-all button, and hands the finished table to createFromTable. Later
// applyUiState moves UiState values onto the buttons, touching just those whose mask bits are set.
toolbarFrame::~toolbarFrame() = default;

std::vector<ToolButtonSpec> builtInToolButtons() {
    auto button = [](int command, int icon, const WCHAR* tip) {
        ToolButtonSpec s;
        s.command = command;
        s.icon = icon;
        s.tooltip = tip;
        return s;
    };
    ToolButtonSpec separator;
    separator.separatorWidth = 10;
    return {
        button(ID_VIEW_SESSION_MANAGER, IDI_SESSION_MANAGER, L"Session Mananger"),
        separator,
        button(ID_CONNECT, IDI_CONNECT, L"Connect to host"),
        button(ID_RECONNECT, IDI_RECONNECT, L"Reconnect to host"),
        button(ID_DISCONNECT, IDI_DISCONNECT, L"Disconnect from host"),
        button(ID_CLOSE, IDI_CLOSE_VIEW, L"Close the connection view"),
        separator,
        button(ID_COPY, IDI_COPY, L"Copy to clipboard"),
        button(ID_PASTE, IDI_PASTE, L"Paste from clipboard"),
        button(ID_SELECT_ALL, IDI_SELECT_ALL, L"Select all text of terminal"),
        button(ID_SEARCH, IDI_SEARCH, L"Search in terminal"),
        button(ID_DOWNLOAD, IDI_DOWNLOAD, L"Download files"),
        button(ID_UPLOAD, IDI_UPLOAD, L"Upload files"),
        separator,
        button(ID_CLONE, IDI_CLONE, L"Clone a terminal session"),
        button(ID_CLONE_EXPLORER, IDI_CLONE_EXPLORER, L"Clone a explorer session"),
        separator,
        button(ID_PREFERENCE, IDI_PREFERENCE, L"Preference"),
        button(IDM_ABOUT, IDI_ABOUT, L"About Kestrum"),
    };
}

std::vector<ToolButtonSpec> mergeToolButtons(const std::vector<ToolButtonSpec>& builtIn, int position,
                                             const ToolButtonSpec* extra, int count, HINSTANCE extraModule) {
    int n = int(builtIn.size());
    // An empty built-in table has to leave here, because the next step takes a remainder by n.
    if (n == 0 || !extra || count <= 0) return builtIn;
    // A C++ remainder keeps the sign of the dividend, so n is added and the remainder taken again
    // to land in 0 to n - 1. With n = 19, position 20 gives 1, -20 gives 18 and 19 gives 0, so
    // extra rows never follow the last built-in one.
    int at = ((position % n) + n) % n;
    std::vector<ToolButtonSpec> out(builtIn.begin(), builtIn.begin() + at);
    for (int i = 0; i < count; ++i) {
        ToolButtonSpec row = extra[i];
        row.module = extraModule;
        out.push_back(row);
    }
    out.insert(out.end(), builtIn.begin() + at, builtIn.end());
    return out;
}

void toolbarFrame::create(HINSTANCE inst, HWND frameWindow) {
    std::vector<ToolButtonSpec> rows = builtInToolButtons();
    int position = 0;
    std::vector<KestrumButtonRow> pluginRows;
    if (pluginToolButtons(position, pluginRows)) {
        std::vector<ToolButtonSpec> extra;
        for (const KestrumButtonRow& row : pluginRows) {
            ToolButtonSpec spec;
            spec.command = row.command;
            spec.icon = row.icon;
            spec.separatorWidth = row.separatorWidth;
            spec.tooltip = row.tooltip;
            extra.push_back(spec);
        }
        // The rows built above carry no module; the merge stamps it on its copies. plugin() is
        // dereferenced only after the host has reported rows.
        rows = mergeToolButtons(rows, position, extra.data(), int(extra.size()), plugin()->module);
    }
    // After everything else: a plug-in's position counts the nineteen
    // buttons and separators before it.
    ToolButtonSpec separator;
    separator.separatorWidth = 10;
    ToolButtonSpec sendToAll;
    sendToAll.command = ID_SEND_TO_ALL;
    sendToAll.icon = IDI_SEND_TO_ALL;
    sendToAll.tooltip = L"Send what is typed to all terminals";
    rows.push_back(separator);
    rows.push_back(sendToAll);
    createFromTable(inst, frameWindow, rows.data(), int(rows.size()));
}

void toolbarFrame::applyUiState(const UiState& s) {
    for (const UiRule& r : kUiEnableRules)
        if (s.mask & r.bit) enableButton(r.command, s.*r.value);
    if (s.mask & kUiSessionManager) checkButton(ID_VIEW_SESSION_MANAGER, s.sessionManagerShown);
}
