// Redirects a loaded module's own imports: the entries of its import address
// table that the loader bound to a named function are pointed elsewhere. Only
// that module's calls change; every other module keeps the system's function.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace winplat::shim {

struct ImportRedirect {
    const char* name;  // the imported function, e.g. "DeviceIoControl"
    void* target;      // what the module's calls reach from now on
    bool required;     // the module must import it (else: only if it does)
};

// Redirects every listed import. Returns the empty string, or the reason no
// redirect was made: a required name the import table does not list by name
// (imported by ordinal, or not at all), or any listed name that is delay-loaded,
// whose calls would bypass the table.
std::string RedirectImports(HMODULE module, const std::vector<ImportRedirect>& redirects);

// The module's file name, for messages.
std::string ModuleName(HMODULE module);

}  // namespace winplat::shim
