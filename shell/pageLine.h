// pageLine: the "Line" page (dialog 194) of the Preference sheet: line
// spacing (up-down only, 0 to 20), scrollback size, the paste confirmation
// threshold and the transmit rate limit. Apply reads the numbers safely,
// clamps them, shows the clamped values, stores them and refreshes the
// open terminals.
#pragma once
#include <functional>

#include "shell/prefPage.h"

class pageLine : public prefPage {
public:
    explicit pageLine(std::function<void()> refreshTerminals);

protected:
    INT_PTR onInit() override;
    INT_PTR onCommand(WORD id, WORD code, HWND control) override;
    void apply() override;

private:
    int32_t readNumber(int id) const;
    void showNumber(int id, int32_t value);

    std::function<void()> refreshTerminals;
};
