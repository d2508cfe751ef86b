// LineEnds: the line ends a paste or a button sends. Text inside the
// program has "\n" line ends; a serial console or a boot loader may want
// CR (what its Enter key sends) or CR LF.
#pragma once
#include <string>

#include "config/SessionInfo.h"

// text with every "\n" replaced by the session's line end (LF: unchanged).
std::string withLineEnds(const std::string& text, LineEnds ends);
