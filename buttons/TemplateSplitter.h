// Splits a button template into its plain text and its code blocks between
// "<%" and "%>". A "<%" without a closing "%>" and everything after it is
// plain text. Plain C++; the script host runs the blocks.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct TemplatePiece {
    enum Kind { Text, Code };
    Kind kind;
    std::string_view text;  // a view into the template: without the markers for Code
};

// The pieces in template order. Text pieces may be empty (between two
// adjacent blocks); the concatenation of the pieces, with "<%" and "%>"
// put back around each Code piece, is the template itself.
std::vector<TemplatePiece> splitTemplate(std::string_view tmpl);
