// Quick Connect: protocol choice, the controls of each protocol, the port
// that follows the protocol until the user changes it, and the result.
#include "sessions/dlgConnect.h"

#include "res/resource.h"
#include "sessions/sessionLists.h"
#include "sessions/sshLoginFields.h"
#include "ui/dialogText.h"
#include "ui/wideText.h"

namespace {

// Which protocols show a control, by bit: SSH2 1, Telnet 2, Serial 4.
struct ProtocolControl {
    int id;
    unsigned protocols;
};
// showProtocolControls tests these masks: 3 shows a control for SSH2 and Telnet, 4 for Serial
// alone. A control listed neither here nor in kSshLoginFieldIds keeps its visibility whatever the
// protocol.
const ProtocolControl kProtocolControls[] = {
    {IDC_HOST_LABEL, 3},      {IDC_HOST, 3},          {IDC_PORT_LABEL, 3},       {IDC_PORT, 3},
    {IDC_USER_LABEL, 1},      {IDC_USER, 1},          {IDC_OPEN_AS_EXPLORER, 1}, {IDC_COM_PORT_LABEL, 4},
    {IDC_COM_PORT, 4},        {IDC_BAUD_RATE_LABEL, 4}, {IDC_BAUD_RATE, 4},      {IDC_DATA_BITS_LABEL, 4},
    {IDC_DATA_BITS, 4},       {IDC_PARITY_LABEL, 4},  {IDC_PARITY, 4},           {IDC_STOP_BITS_LABEL, 4},
    {IDC_STOP_BITS, 4},
    {IDC_FLOW_CONTROL_LABEL, 4}, {IDC_FLOW_CONTROL, 4}, {IDC_LINE_DELAY_LABEL, 4}, {IDC_LINE_DELAY, 4},
    {IDC_LOCAL_ECHO, 4},      {IDC_TERMINAL_TYPE_LABEL, 3}, {IDC_TERMINAL_TYPE, 3},
};

// Null means the protocol has no TCP port. Both callers test for it before they set or compare the
// port text.
const char16_t* defaultPortText(ProtocolKind kind) {
    switch (kind) {
    case ProtocolKind::SSH2:
        return u"22";
    case ProtocolKind::Telnet:
        return u"23";
    default:
        return nullptr;
    }
}

}  // namespace

dlgConnect::dlgConnect(HINSTANCE inst, HWND ownerWindow, bool currentTab)
    : dlgBase(inst, ownerWindow, IDD_CONNECT), hasCurrentTab(currentTab) {}

INT_PTR dlgConnect::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return onInitDialog();
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDC_PROTOCOL && code == CBN_SELCHANGE) {
            onProtocolChanged();
            return 1;
        }
        // EN_CHANGE also arrives when the dialog itself sets the port text, so onPortChanged
        // compares the text with the default instead of taking each change for typing.
        if ((id == IDC_HOST || id == IDC_PORT) && code == EN_CHANGE) {
            if (id == IDC_PORT) onPortChanged();
            updateConnectButton();
            return 1;
        }
        if (id == IDOK) {
            onOk();
            return 1;
        }
        if (onSshLoginCommand(dialog, id)) return 1;
    }
    return dlgBase::dialogProc(message, wParam, lParam);
}

// The indexes follow the order in which onInitDialog adds the names. No selection (CB_ERR) counts
// as SSH2.
ProtocolKind dlgConnect::selectedProtocol() const {
    LRESULT index = SendDlgItemMessageW(dialog, IDC_PROTOCOL, CB_GETCURSEL, 0, 0);
    return index == 1 ? ProtocolKind::Telnet : index == 2 ? ProtocolKind::Serial : ProtocolKind::SSH2;
}

INT_PTR dlgConnect::onInitDialog() {
    for (const WCHAR* name : {L"SSH2", L"Telnet", L"Serial"})
        SendDlgItemMessageW(dialog, IDC_PROTOCOL, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendDlgItemMessageW(dialog, IDC_PROTOCOL, CB_SETCURSEL, 0, 0);
    SessionInfo serial;
    serial.com = 1;
    serial.baudrate = 9600;
    serial.databits = 8;
    serial.parity = 0;
    serial.stopbits = 0;
    fillSerialLists(dialog, serial);
    fillLineEnds(dialog, serial);
    fillTerminalTypes(dialog, serial);
    // This equals the default of SSH2, selected above, so the change it reports leaves
    // portUntouched set.
    SetDlgItemTextW(dialog, IDC_PORT, L"22");
    EnableWindow(GetDlgItem(dialog, IDC_OPEN_IN_CURRENT_TAB), hasCurrentTab);
    showProtocolControls();
    updateConnectButton();
    SetFocus(GetDlgItem(dialog, IDC_HOST));
    return 0;  // the focus is set
}

void dlgConnect::onProtocolChanged() {
    const char16_t* port = defaultPortText(selectedProtocol());
    // The combo box already has its new selection here. Going from SSH2 to Telnet writes 23, which
    // onPortChanged compares with Telnet's default, so the port keeps following. Serial has no
    // default and leaves the text alone.
    if (portUntouched && port) SetDlgItemTextW(dialog, IDC_PORT, reinterpret_cast<const WCHAR*>(port));
    showProtocolControls();
    updateConnectButton();
}

void dlgConnect::onPortChanged() {
    // One way only: typing 2222 under SSH2 clears the flag, and typing 22 again does not set it
    // back.
    if (!portUntouched) return;
    const char16_t* port = defaultPortText(selectedProtocol());
    if (port && itemText(dialog, IDC_PORT) != port) portUntouched = false;
}

void dlgConnect::showProtocolControls() {
    // The protocol's value is the bit number: Telnet is 1, giving bit 2, and 3 & 2 is not zero, so
    // the host and port controls show.
    const unsigned bit = 1u << unsigned(selectedProtocol());
    for (const ProtocolControl& c : kProtocolControls) showItem(dialog, c.id, (c.protocols & bit) != 0);
    for (int id : kSshLoginFieldIds) showItem(dialog, id, selectedProtocol() == ProtocolKind::SSH2);
}

void dlgConnect::updateConnectButton() {
    // Only checks that something other than blanks was entered; the port becomes a number in onOk.
    // Serial needs neither field.
    bool enable = selectedProtocol() == ProtocolKind::Serial ||
                  (!trimmedItemText(dialog, IDC_HOST).empty() && !trimmedItemText(dialog, IDC_PORT).empty());
    EnableWindow(GetDlgItem(dialog, IDOK), enable);
}

void dlgConnect::onOk() {
    // A Return in an edit reaches here even while Connect is disabled.
    if (!IsWindowEnabled(GetDlgItem(dialog, IDOK))) return;
    // Starting afresh leaves the fields of the protocols that were not chosen at their defaults.
    session = SessionInfo();
    session.protocol = selectedProtocol();
    switch (session.protocol) {
    case ProtocolKind::SSH2:
        session.sshHost = toNarrow(trimmedItemText(dialog, IDC_HOST), CP_THREAD_ACP);
        session.sshPort = parsePort(trimmedItemText(dialog, IDC_PORT));
        session.user = toNarrow(trimmedItemText(dialog, IDC_USER), CP_THREAD_ACP);
        session.explorer = isItemChecked(dialog, IDC_OPEN_AS_EXPLORER);
        readSshLoginFields(dialog, session);
        readTerminalType(dialog, session);
        break;
    case ProtocolKind::Telnet:
        session.telnetHost = toNarrow(trimmedItemText(dialog, IDC_HOST), CP_THREAD_ACP);
        session.telnetPort = parsePort(trimmedItemText(dialog, IDC_PORT));
        readTerminalType(dialog, session);
        break;
    default:
        readSerialLists(dialog, session);
        break;
    }
    readLineEnds(dialog, session);
    session.backspaceSendsCtrlH = isItemChecked(dialog, IDC_BACKSPACE_CTRL_H);
    // The session comes from this dialog and belongs to no item of the session manager yet.
    session.treeItem = nullptr;
    openInCurrentTab = isItemChecked(dialog, IDC_OPEN_IN_CURRENT_TAB);
    saveSession = isItemChecked(dialog, IDC_SAVE_SESSION);
    // Comes last, because everything above still reads the dialog's controls.
    EndDialog(dialog, IDOK);
}
