// pageOperation: the "Operation" page (dialog 232) of the Preference sheet:
// the mouse and selection options. The terminals read them when they next
// use them, so Apply refreshes nothing.
#pragma once
#include "shell/prefPage.h"

class pageOperation : public prefPage {
public:
    pageOperation();

protected:
    INT_PTR onInit() override;
    INT_PTR onCommand(WORD id, WORD code, HWND control) override;
    void apply() override;

private:
    bool ticked(int id) const;
};
