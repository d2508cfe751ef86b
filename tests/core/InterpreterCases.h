// Text-driven interpreter cases: bytes in; screen rows, cursor, replies and
// a few extra checks out. Every table is run whole and again split at every
// byte offset (interpreter_test.cpp).
#pragma once
#include <string>
#include <vector>

#include "CoreTestUtil.h"

struct Case {
    int line;                         // __LINE__ of the case, for the report
    const char* name;
    std::string input;                // bytes fed to the interpreter
    std::vector<std::string> screen;  // rows from the screen top (trailing spaces ignored); rows not listed are blank
    int row, col;                     // cursor, row relative to the screen top
    std::string replies;              // everything enqueued for the host
    // Extra checks, space separated:
    //   a:R,C=HEX attribute number of screen row R, column C    attr=HEX currentAttr's
    //   s:R,C=JSON what that cell holds beyond the number, as vtdump shows it ("-" for nothing)
    //   style=JSON the same for currentAttr
    //   cont:R=0|1, pend:R=0|1, len:R=N  continued, wrapPending, length of row R
    //   ln:K=TEXT  text of line number K (from firstLine)  used=N  top=N (screen top as a line number)
    //   row:R=TEXT  screen row R without trailing spaces, "_" for a space   cur=R,C  cursor
    //   region=T,B  keys=0|1  caret=0|1  wrap=0|1  insert=0|1  paste=0|1 (bracketed paste)
    //   shift=0|1 (G1 in use)  g1=0|1 (G1 is line drawing)  stop=C, nostop=C (tab stop at column C)
    //   alt=0|1 (alternate screen)  mouse=M+M|- (mouse modes on)  focus=0|1  shape=N (DECSCUSR)
    //   ignored=N (sequences the xterm type ignored)
    std::string checks;
    Geometry g{};
};

#define CASE(...) Case{__LINE__, __VA_ARGS__}

// Families; each is a table in interpreter_cases.cpp.
extern const std::vector<Case> kPrintAndWrap;
extern const std::vector<Case> kCursorMovement;
extern const std::vector<Case> kErase;
extern const std::vector<Case> kInsertDelete;
extern const std::vector<Case> kScrollRegion;
extern const std::vector<Case> kScrollbackRing;
extern const std::vector<Case> kUtf8AndCp437;
extern const std::vector<Case> kWideText;
extern const std::vector<Case> kXterm;
extern const std::vector<Case> kGraphicRendition;
extern const std::vector<Case> kModes;
extern const std::vector<Case> kReplies;
extern const std::vector<Case> kUnknownSequences;
extern const std::vector<Case> kHostileSequences;
extern const std::vector<Case> kCharacterSets;
extern const std::vector<Case> kTabStops;
extern const std::vector<Case> kStringsAndCancel;
extern const std::vector<Case> kReset;

// All tables, for the split runs.
const std::vector<const std::vector<Case>*>& allCaseTables();
