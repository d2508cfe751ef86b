// The button bar's host, given through the current frame and the settings.
#include "shell/frameButtonSide.h"

#include "ui/IconCache.h"
#include "shell/frame.h"
#include "ui/program.h"

namespace {

class frameButtonHost final : public ButtonBarHost {
public:
    HWND textReceiver() override { return currentFrame() ? currentFrame()->hwnd() : nullptr; }
    std::vector<ButtonCategory>& storedCategories() override { return settings().buttonCategories; }
    HICON icon(int id, int size) override { return IconCache::get(id, size); }
    void categoriesChanged() override {
        if (frame* f = currentFrame()) f->settingsChanged();
    }
};

}  // namespace

ButtonBarHost& frameButtonSide() {
    static frameButtonHost host;
    return host;
}
