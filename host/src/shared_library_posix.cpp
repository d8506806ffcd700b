/*
 * Implements the shared library calls with dlopen and its companions.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include "shared_library.h"

namespace qorhost::detail {

bool FileExists(const std::string& path) {
    struct stat status {};
    // True for a directory as well, since stat succeeds on it.
    return ::stat(path.c_str(), &status) == 0;
}

void* OpenSharedLibrary(const std::string& path, std::string* reason) {
    // A name without a folder would send dlopen searching the library path.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call; RTLD_LOCAL keeps the
    // library's symbols from resolving those of libraries loaded later.
    void* library = ::dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* text = ::dlerror();
        *reason = text != nullptr ? text : "not a library";
    }
    return library;
}

void* FindExport(void* library, const char* name) {
    return ::dlsym(library, name);
}

void CloseSharedLibrary(void* library) {
    ::dlclose(library);
}

}  // namespace qorhost::detail
