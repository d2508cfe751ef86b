// Template splitting: the first "<%" at or after the scan position opens a
// block, the first "%>" two characters after it closes it.
#include "buttons/TemplateSplitter.h"

std::vector<TemplatePiece> splitTemplate(std::string_view tmpl) {
    std::vector<TemplatePiece> pieces;
    size_t pos = 0;
    for (;;) {
        size_t open = tmpl.find("<%", pos);
        if (open == std::string_view::npos) break;
        size_t close = tmpl.find("%>", open + 2);
        if (close == std::string_view::npos) break;
        pieces.push_back({TemplatePiece::Text, tmpl.substr(pos, open - pos)});
        pieces.push_back({TemplatePiece::Code, tmpl.substr(open + 2, close - open - 2)});
        pos = close + 2;
    }
    pieces.push_back({TemplatePiece::Text, tmpl.substr(pos)});
    return pieces;
}
