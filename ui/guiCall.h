// guiCall: runs a piece of code on the GUI thread for a caller on any
// thread (a plug-in's host function called from a receive filter on a
// connection worker). A caller on another thread sends the GUI window one
// registered message whose wParam names an entry in this process's table
// of waiting calls; a message from elsewhere names no entry and does
// nothing, so no other process can make the program read its arguments.
//
// The GUI thread never waits on a thread that waits here: the worker's
// SendMessageW is answered while the GUI thread pumps messages.
#pragma once
#include <windows.h>

#include <functional>

// The GUI thread (at start-up, on it) and the window that runs calls for
// other threads (the main frame once it exists; null at teardown).
void setGuiThread();
void setGuiCallWindow(HWND window);

// Runs fn on the GUI thread and returns once it ran: directly on the GUI
// thread (or anywhere while no GUI thread was named), else through the
// window. False, fn not run, when another thread asks without a window.
bool runOnGuiThread(const std::function<void()>& fn);

// The window's handler: true when message was a call (run now, result 0).
bool handleGuiCall(UINT message, WPARAM wParam, LPARAM lParam);
