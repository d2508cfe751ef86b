// The Line page: its four settings, the up-down with its reversed range,
// and Apply with safe reading and clamping.
#include "shell/pageLine.h"

#include "config/GlobalSettings.h"
#include "config/PreferenceValues.h"
#include "ui/program.h"
#include "ui/wideText.h"
#include "res/resource.h"

// Moves four settings between GlobalSettings and the dialog's controls. onInit fills the controls
// with clamped values, onCommand reports edits to the sheet, and apply reads the controls back,
// clamps again and stores. Both directions use the same clamp functions, so a value shown is one
// that can be stored. The callback runs at the end of apply, once the settings are written.
pageLine::pageLine(std::function<void()> refreshTerminals)
    : prefPage(IDD_PAGE_LINE, L"Line"), refreshTerminals(std::move(refreshTerminals)) {}

// A missing control or an empty field reaches the parser as an empty string, and the callers clamp
// whatever comes back.
int32_t pageLine::readNumber(int id) const {
    return prefs::parseDecimalField(toNarrow(itemText(id), CP_ACP));
}

void pageLine::showNumber(int id, int32_t value) {
    WCHAR text[16];
    wsprintfW(text, L"%u", unsigned(value));
    SetDlgItemTextW(dialog, id, text);
}

INT_PTR pageLine::onInit() {
    const GlobalSettings& s = settings();
    HWND spin = item(IDC_LINE_SPACING_SPIN);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(item(IDC_LINE_SPACING)), 0);
    // Lower limit 20, upper limit 0: the up arrow makes the spacing smaller.
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(prefs::kLineSpacingMin, prefs::kLineSpacingMax));
    SendMessageW(item(IDC_SCROLLBACK), EM_LIMITTEXT, prefs::kNumberFieldChars, 0);
    SendMessageW(item(IDC_PASTE_LINES), EM_LIMITTEXT, prefs::kNumberFieldChars, 0);
    // Values from a hand-edited file are shown as they will be stored.
    const int32_t spacing = prefs::clampLineSpacing(s.LineSpacing);
    showNumber(IDC_LINE_SPACING, spacing);
    SendMessageW(spin, UDM_SETPOS32, 0, spacing);
    showNumber(IDC_SCROLLBACK, prefs::clampScrollback(s.ScrollbackSize));
    showNumber(IDC_PASTE_LINES, prefs::clampPasteLines(s.PasteLines));

    HWND rates = item(IDC_TX_BAUDRATE);
    // Row 0 stays selected when the stored rate matches no entry of the table.
    int selected = 0;
    for (const PacingChoice& choice : kPacingTable) {
        std::u16string label = toWide(choice.label, CP_ACP);
        auto index = SendMessageW(rates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wz(label)));
        // The rate travels as item data, so apply can read it from the selected row without
        // parsing the label.
        SendMessageW(rates, CB_SETITEMDATA, WPARAM(index), LPARAM(choice.value));
        if (choice.value == s.TxBaudrate) selected = int(index);
    }
    SendMessageW(rates, CB_SETCURSEL, WPARAM(selected), 0);
    return TRUE;
}

INT_PTR pageLine::onCommand(WORD, WORD code, HWND) {
    // The control's id is not looked at: a change in a field or in the list counts alike. The
    // EN_CHANGE messages caused by showNumber in onInit and apply arrive here too, and changed
    // drops them while filling is set.
    if (code == CBN_SELCHANGE || code == EN_CHANGE) {
        changed();
        return TRUE;
    }
    return FALSE;
}

void pageLine::apply() {
    GlobalSettings& s = settings();
    s.LineSpacing = prefs::clampLineSpacing(readNumber(IDC_LINE_SPACING));
    s.ScrollbackSize = prefs::clampScrollback(readNumber(IDC_SCROLLBACK));
    s.PasteLines = prefs::clampPasteLines(readNumber(IDC_PASTE_LINES));
    // The fields are rewritten so that the user sees what was stored when clamping altered the
    // input. The up-down keeps a position of its own and is set to match.
    showNumber(IDC_LINE_SPACING, s.LineSpacing);
    SendMessageW(item(IDC_LINE_SPACING_SPIN), UDM_SETPOS32, 0, s.LineSpacing);
    showNumber(IDC_SCROLLBACK, s.ScrollbackSize);
    showNumber(IDC_PASTE_LINES, s.PasteLines);
    HWND rates = item(IDC_TX_BAUDRATE);
    auto index = SendMessageW(rates, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives CB_ERR when no row is selected; there is no item data to read then, and 0
    // is stored.
    s.TxBaudrate = index == CB_ERR ? 0 : checkedTxBaudrate(int32_t(SendMessageW(rates, CB_GETITEMDATA, WPARAM(index), 0)));
    refreshTerminals();
}
