// The script host reached from windows: text conversion, and dialog 208 as
// the host's ScriptDialogs, owned by the window that started the run.
#include "buttons/scriptRun.h"

#include "buttons/ScriptHost.h"
#include "buttons/dlgScriptInput.h"
#include "ui/wideText.h"

namespace {

class windowScriptDialogs final : public ScriptDialogs {
public:
    windowScriptDialogs(HINSTANCE inst, HWND ownerWindow) : instance(inst), owner(ownerWindow) {}
    // Blocks until the box closes. True means OK was pressed and the request's values are filled
    // in; any other result is false.
    bool runDialog(DialogRequest& request) override {
        dlgScriptInput box(instance, owner, request);
        return box.doModal() == IDOK;
    }

private:
    HINSTANCE instance;
    HWND owner;
};

// The search resumes behind the inserted text, so the "\n" inside a new "\r\n" is not found again.
// An empty from would match everywhere and must not be passed.
std::u16string replaceAll(std::u16string text, const std::u16string& from, const std::u16string& to) {
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::u16string toUnixLines(std::u16string text) { return replaceAll(std::move(text), u"\r\n", u"\n"); }
// Expects bare "\n" ends: an existing "\r\n" would become "\r\r\n".
std::u16string toDosLines(const std::u16string& text) { return replaceAll(text, u"\n", u"\r\n"); }

int runButtonScript(HINSTANCE instance, HWND owner, const std::u16string& script, std::string& result,
                    std::string& error, int* line) {
    windowScriptDialogs dialogs(instance, owner);
    ScriptHost& host = ScriptHost::instance();
    if (host.run(&dialogs, toNarrow(toUnixLines(script), kScriptCodePage), result) == 0) return 0;
    error = host.errorText();
    if (line) *line = host.errorLine();
    return -1;
}
