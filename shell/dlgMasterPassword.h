// The master password of the stored passwords: the prompt that opens a
// sealed key (dialog 450) and the dialog that seals, changes or unseals it
// (451). A wrong master password is asked for again; Cancel leaves the key
// sealed, and the stored passwords unused for this run.
#pragma once
#include <windows.h>

class PasswordKeyPair;

// Asks until `keys` opens or the user cancels; true when it is open.
bool askMasterPassword(HWND owner, PasswordKeyPair& keys);

// The Operation page's "Master password...": opens the key first when it
// is sealed, creates one when there is none, then asks for the new master
// password (none: the key is stored in the clear again) and rewrites the
// key file; says how it went.
void changeMasterPassword(HWND owner, PasswordKeyPair& keys);
