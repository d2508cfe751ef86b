// BracketedPaste: what a paste sends while the host has bracketed paste on
// (DEC mode 2004), so that a shell takes pasted lines as text to edit
// instead of commands to run.
#pragma once
#include <string>

// ESC [ 200 ~, the text, ESC [ 201 ~. Every end marker inside the text is
// removed, including one that only forms once another is removed, so the
// pasted text can never end the bracket early.
std::string bracketedPaste(const std::string& text);
