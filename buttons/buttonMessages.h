// Messages the button bar receives from outside its own code, with their
// records. Shared by the bar and the plug-in host.
#pragma once
#include <windows.h>

namespace buttonBarMessage {
// SendMessageW(bar, kAddButton, (WPARAM)&ButtonStrings, 0): a button with
// these three texts is appended to the current category. Result 1 when it
// was added, 0 without a current category or an unvouched record.
constexpr UINT kAddButton = 4024;
}  // namespace buttonBarMessage

// The record of message 4024: three wide strings in button-definition order.
struct ButtonStrings {
    const WCHAR* label;
    const WCHAR* script;
    const WCHAR* description;
};

// Message 4024 carries a pointer, which means something only inside this
// process; any process may send the message. The bar believes a record
// only while a sender of this process vouches for it: a ButtonRecordVouch
// lives around the SendMessageW. GUI thread only.
class ButtonRecordVouch {
public:
    explicit ButtonRecordVouch(const ButtonStrings* record) : previous(current()) { current() = record; }
    ~ButtonRecordVouch() { current() = previous; }
    ButtonRecordVouch(const ButtonRecordVouch&) = delete;
    ButtonRecordVouch& operator=(const ButtonRecordVouch&) = delete;
    static bool vouched(const void* record) { return record && record == current(); }

private:
    static const ButtonStrings*& current() {
        static const ButtonStrings* record = nullptr;
        return record;
    }
    const ButtonStrings* previous;
};
