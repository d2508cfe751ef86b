// The SSH library's process-wide initialisation, callable from Win32 code.
// libssh2 is a Linux library: it is called only from plain g++ code in a
// shared library of its own, so that the Winelib link cannot bind its socket
// calls to Winsock. Plain C types only (both compilers include this).
#pragma once

extern "C" {
// libssh2_init(0): 0 on success, a libssh2 error code otherwise.
int kestrumSshInit(void);
}
