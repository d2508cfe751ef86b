// The checks of the interpreter case tables ("key=value" tokens, see
// InterpreterCases.h), shared by the case tables and the terminfo test.
#pragma once
#include <string>

#include "CoreTestUtil.h"

// Bytes with ESC as \e and other controls and high bytes as \xHH.
std::string printable(const std::string& s);
// Every space-separated check of a list, each a GoogleTest expectation.
void checkAll(Term& t, const std::string& checks);
