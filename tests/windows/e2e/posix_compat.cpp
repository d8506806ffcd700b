/*
 * Gives the story tests their POSIX calls on top of Win32 and the C runtime, reporting failure by
 * null or -1.
 */
#include "posix_compat.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" char* mkdtemp(char* name) {
    const size_t length = std::strlen(name);
    if (length < 6 || std::strcmp(name + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned seed = static_cast<unsigned>(GetTickCount64()) ^ GetCurrentProcessId();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (size_t i = length - 6; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of this generator repeat quickly, so bits 16 and up choose; sizeof
            // counts the closing null, leaving 36 letters.
            name[i] = kLetters[(seed >> 16) % (sizeof(kLetters) - 1)];
        }
        if (CreateDirectoryA(name, nullptr)) {
            return name;
        }
        // Only a taken name earns another guess; a missing parent would fail each time.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    errno = EEXIST;
    return nullptr;
}

extern "C" int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) {
        return 0;
    }
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
