// Reading what the user typed into a dialog: the text of a control, whole
// or with spaces and tabs removed at both ends, and ticks of check boxes.
// Shared by the session dialogs and the SSH2 login prompts.
#pragma once
#include <string>

#include <windows.h>

// GetWindowTextW of the control id in dialog, whatever its length.
std::u16string itemText(HWND dialog, int id);
// The same with spaces and tabs removed at both ends.
std::u16string trimmedItemText(HWND dialog, int id);
bool isItemChecked(HWND dialog, int id);
// Shows or hides the control id.
void showItem(HWND dialog, int id, bool visible);
// Overwrite a text that held a password, then empty it.
void eraseText(std::u16string& text);
void eraseText(std::string& text);

// A file name from the common dialog; empty when cancelled. filter is the
// dialog's double-NUL-ended list; defaultExt and title may be null (the
// dialog's own title). Opening needs a file that exists, saving asks
// before overwriting one.
std::u16string askFileName(HWND owner, bool save, const WCHAR* filter, const WCHAR* defaultExt,
                           const WCHAR* title = nullptr);
