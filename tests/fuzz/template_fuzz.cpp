// libFuzzer target for the button template splitter: any bytes split into
// text and code pieces that alternate, start and end with text, hold no
// "%>" inside a code piece and no "<%" in a text piece before a block, and
// give back the input when the markers are put back around the code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "buttons/TemplateSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view tmpl(reinterpret_cast<const char*>(data), size);
    std::string back;
    TemplatePiece::Kind expected = TemplatePiece::Text;
    const auto pieces = splitTemplate(tmpl);
    if (pieces.empty() || pieces.back().kind != TemplatePiece::Text) __builtin_trap();
    for (const TemplatePiece& p : pieces) {
        if (p.kind != expected) __builtin_trap();
        if (p.kind == TemplatePiece::Code) {
            if (p.text.find("%>") != std::string_view::npos) __builtin_trap();
            back += "<%";
            back += p.text;
            back += "%>";
        } else {
            back += p.text;
        }
        expected = p.kind == TemplatePiece::Text ? TemplatePiece::Code : TemplatePiece::Text;
    }
    // A block opens at the first "<%": no text piece before a block holds one.
    for (size_t i = 0; i + 1 < pieces.size(); i += 2)
        if (pieces[i].text.find("<%") != std::string_view::npos) __builtin_trap();
    if (back != tmpl) __builtin_trap();
    return 0;
}
