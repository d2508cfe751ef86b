// pane: what the tab area and the main frame ask of every pane a tab's
// columns hold (a terminal, an explorer). A new kind of pane derives from
// it and is made in one place, the tab area's makePane; the frame reaches
// every pane through these calls alone, and asks a terminal or an
// explorer for its own commands only where they exist for that kind.
#pragma once
#include <string>

#include "config/SessionInfo.h"
#include "net/ConnectionState.h"
#include "ui/window.h"

struct PaneInfo;  // ui/UiState.h

class pane : public window {
public:
    // Tab title without a session-manager item.
    virtual std::u16string title() const = 0;
    // The pane's line in the frame ("SSH2: host", "Explorer: host" ...).
    virtual std::u16string description() const = 0;
    // The session as the pane holds it now (clone, tooltip, the plug-in's
    // active-session record).
    virtual SessionInfo sessionCopy() const = 0;
    virtual ConnectionState connState() const = 0;
    virtual bool hasSelection() = 0;
    // Once the pane is in its tab: a terminal connects, an explorer logs in.
    virtual void start() = 0;
    // What the main frame shows about the pane: the base fills what every
    // pane has (the pane, its description, state and selection); a kind
    // adds its own.
    virtual void describe(PaneInfo& out);
    // After the preferences changed; a kind that shows none of them has
    // nothing to do.
    virtual void applySettings() {}
};
