// modelessDialogs: the dialogs that run without a modal loop of their own
// (the transfer progress of an explorer). The program's message loop hands
// each message to routeModelessDialogMessage first, so Tab, Enter and Esc
// work in them as in a modal dialog. GUI thread only.
#pragma once
#include <windows.h>

void addModelessDialog(HWND dialog);
void removeModelessDialog(HWND dialog);
// True when msg belonged to one of them and was handled (IsDialogMessageW).
bool routeModelessDialogMessage(MSG& msg);
