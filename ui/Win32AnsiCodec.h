// Win32AnsiCodec: the engine's AnsiCodec over MultiByteToWideChar and
// WideCharToMultiByte in one code page: CP_THREAD_ACP for the configuration
// file and text read from dialogs, CP_ACP for text put into dialogs.
// Stateless; callable from any thread that Wine created.
#pragma once
#include <windows.h>

#include "config/AnsiCodec.h"

class Win32AnsiCodec final : public AnsiCodec {
public:
    explicit Win32AnsiCodec(UINT codePage = CP_THREAD_ACP) : codePage(codePage) {}
    std::u16string toUtf16(const std::string& ansi) const override;
    // Without best-fit mapping: a character the code page lacks becomes its
    // default character, as the contract asks.
    std::string fromUtf16(const std::u16string& text) const override;

private:
    UINT codePage;
};
