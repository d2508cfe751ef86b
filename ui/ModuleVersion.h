// ModuleVersion: a module's product name and four-part file version, read
// from its version resource. The About dialog reads the program's own, the
// plug-in host a plug-in's.
#pragma once
#include <cstdint>
#include <string>

#include <windows.h>

struct ModuleVersion {
    std::u16string productName;
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
};

// Fills out from module's version resource (null: the program): the fixed
// file version and "\StringFileInfo\040904b0\ProductName". False, with out
// unchanged, when the module name, the fixed information or the product
// name cannot be had.
bool readModuleVersion(HMODULE module, ModuleVersion& out);
