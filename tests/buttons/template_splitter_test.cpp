// Template splitting: blocks, literal text, unterminated markers.
#include <gtest/gtest.h>

#include "buttons/TemplateSplitter.h"

namespace {

// Pieces as "T:text" / "C:code" joined by "|".
std::string shape(std::string_view tmpl) {
    std::string s;
    for (const TemplatePiece& p : splitTemplate(tmpl)) {
        if (!s.empty()) s += "|";
        s += p.kind == TemplatePiece::Code ? "C:" : "T:";
        s += p.text;
    }
    return s;
}

TEST(TemplateSplitter, SplitsAtTheFirstMarkersAndKeepsTheRestLiteral) {
    const struct {
        const char* tmpl;
        const char* pieces;
    } cases[] = {
        {"", "T:"},
        {"plain text", "T:plain text"},
        {"a<%x%>b", "T:a|C:x|T:b"},
        {"<%x%><%y%>", "T:|C:x|T:|C:y|T:"},
        {"a<%x", "T:a<%x"},                   // unterminated: literal
        {"a<%x%>b<%y", "T:a|C:x|T:b<%y"},     // only the last is literal
        {"<%%>", "T:|C:|T:"},                 // empty block
        {"<%>", "T:<%>"},                     // "%>" must start after "<%"
        {"%>a<%b%>", "T:%>a|C:b|T:"},         // a lone "%>" is text
        {"<%a<%b%>c%>", "T:|C:a<%b|T:c%>"},   // blocks do not nest
        {"x\n<%print(1)\n%>\ny", "T:x\n|C:print(1)\n|T:\ny"},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(c.tmpl), c.pieces) << c.tmpl;
}

}  // namespace
