// linkTarget: which addresses the program hands to the shell to open.
// Links come from text the program shows (the About dialog's licence
// notices, its two link controls, the Donate command); only web pages and
// mail addresses are opened, never a file, a program or another scheme.
#pragma once
#include <string>

// True for an "http://", "https://" (scheme in any case) or "mailto:"
// address with something after the scheme and no spaces or control
// characters in it.
bool openableLink(const std::u16string& target);
