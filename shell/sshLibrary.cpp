// libssh2's global initialisation, built by g++ as a shared library.
#include "shell/sshLibrary.h"

#include <libssh2.h>

extern "C" int kestrumSshInit(void) { return libssh2_init(0); }
