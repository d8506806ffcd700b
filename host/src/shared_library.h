// Loading a library by path and finding an export, as each system does it:
// dlopen on Linux, LoadLibraryW on Windows.
#pragma once

#include <string>

namespace qorhost::detail {

bool FileExists(const std::string& path);

// Loads the library with every symbol bound now; null with the system's reason.
void* OpenSharedLibrary(const std::string& path, std::string* reason);
void* FindExport(void* library, const char* name);
void CloseSharedLibrary(void* library);

}  // namespace qorhost::detail
