// dlgHostKey: the host-key question of an SSH2 connection, a "Kestrum"
// message box with the key type and SHA-256 fingerprint. An unknown key:
// Yes remembers it and connects, No connects this once, Cancel stops. A
// changed key: a warning whose default is No (do not connect); only Yes
// replaces the stored key. A key of a type not stored for a host that has
// keys on file: the same warning; Yes adds the key beside the stored ones.
#pragma once
#include <windows.h>

#include "net/ssh/LoginPrompts.h"

// GUI thread; owner owns the message box.
HostKeyAnswer askHostKeyQuestion(HWND owner, const HostKeyQuestion& question);
