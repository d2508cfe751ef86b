// The SSH2 login fields of Quick Connect and the wizard.
#include "sessions/sshLoginFields.h"

#include "res/resource.h"
#include "ui/dialogText.h"
#include "ui/wideText.h"

namespace {

// As the session file takes it: at most a day.
constexpr uint32_t kMaxKeepAliveSeconds = 86400;

}  // namespace

const int kSshLoginFieldIds[6] = {IDC_KEY_FILE_LABEL,       IDC_KEY_FILE,       IDC_KEY_FILE_BROWSE,
                                  IDC_AGENT_FORWARDING,     IDC_KEEP_ALIVE_LABEL, IDC_KEEP_ALIVE};

void showSshLoginFields(HWND dialog, const SessionInfo& s) {
    SetDlgItemTextW(dialog, IDC_KEY_FILE, wz(toWide(s.keyFile, CP_ACP)));
    CheckDlgButton(dialog, IDC_AGENT_FORWARDING, s.agentForwarding ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(dialog, IDC_KEEP_ALIVE, s.keepAliveSeconds ? wz(toWide(std::to_string(s.keepAliveSeconds), CP_ACP)) : L"");
}

void readSshLoginFields(HWND dialog, SessionInfo& s) {
    s.keyFile = toNarrow(trimmedItemText(dialog, IDC_KEY_FILE), CP_THREAD_ACP);
    s.agentForwarding = isItemChecked(dialog, IDC_AGENT_FORWARDING);
    uint64_t seconds = 0;
    for (char16_t c : trimmedItemText(dialog, IDC_KEEP_ALIVE)) {
        if (c < u'0' || c > u'9') break;
        seconds = std::min<uint64_t>(seconds * 10 + uint64_t(c - u'0'), kMaxKeepAliveSeconds);
    }
    s.keepAliveSeconds = uint32_t(seconds);
}

bool onSshLoginCommand(HWND dialog, int id) {
    if (id != IDC_KEY_FILE_BROWSE) return false;
    const std::u16string file = askFileName(dialog, false, L"All files\0*.*\0", nullptr, L"Private key file");
    if (!file.empty()) SetDlgItemTextW(dialog, IDC_KEY_FILE, wz(file));
    return true;
}
