// pageFont: the "Font" page (dialog 169) of the Preference sheet. It shows
// the terminal font in its own face and size, lets the user pick another
// fixed-pitch font, and shows the nineteen terminal colours as swatches
// that open the colour dialog when clicked. Apply stores font, size and
// every colour and refreshes the open terminals.
#pragma once
#include <functional>

#include "shell/prefPage.h"

class pageFont : public prefPage {
public:
    // font and pointSize are the sheet's working copy, made when it opened.
    pageFont(LOGFONTW& font, int& pointSize, std::function<void()> refreshTerminals);
    ~pageFont() override;

protected:
    INT_PTR onInit() override;
    INT_PTR onCommand(WORD id, WORD code, HWND control) override;
    void apply() override;

private:
    struct Swatch {
        int controlId;
        int colorIndex;
        HWND control = nullptr;
        COLORREF colour = 0;
        bool changed = false;
    };
    static constexpr int kSwatches = 19;

    void showFont();
    void chooseFont();
    void chooseColour(Swatch& swatch);
    void centreSheet();
    Swatch* swatchFor(int controlId);
    static LRESULT CALLBACK swatchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR data);
    static void paintSwatch(HWND hwnd, COLORREF colour);

    LOGFONTW& font;
    int& pointSize;
    std::function<void()> refreshTerminals;
    Swatch swatches[kSwatches];
    HFONT displayFont = nullptr;
};
