/*
 * Implements the shared library calls with the Windows loader. Paths arrive as UTF-8 and are
 * widened for the system's wide calls. OpenSharedLibrary makes the path absolute, loads the module
 * and routes its driver calls, and hands the module out after all three steps have worked.
 */
#include <windows.h>

#include <vector>

#include "shared_library.h"
#include "winplat_host.h"

namespace qorhost::detail {
namespace {

// Converts in two passes: the first call measures, the second fills the string. The length is
// passed explicitly, so no terminator is counted, and empty text gives an empty string.
std::wstring Wide(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// Gives the number and the system's text without its trailing line break and full stop. If the
// system has no text, the length is 0 and the result is just the number, such as "error 126".
std::string SystemMessage(DWORD error) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof(text), nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return "error " + std::to_string(error) + (message.empty() ? "" : " (" + message + ")");
}

}  // namespace

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void* OpenSharedLibrary(const std::string& path, std::string* reason) {
    // A full path, so the system's search order never picks another file.
    const std::wstring wide = Wide(path);
    std::vector<wchar_t> full(32768);
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // The call returns 0 on failure and the needed size when the buffer is too small, so a length
    // that reaches the buffer size means that no path was written.
    if (length == 0 || length >= full.size()) {
        *reason = SystemMessage(GetLastError());
        return nullptr;
    }
    HMODULE module = LoadLibraryW(full.data());
    if (module == nullptr) {
        *reason = SystemMessage(GetLastError());
        return nullptr;
    }
    // The library's driver calls reach the simulated device; a library whose
    // calls could not be redirected is refused rather than run half simulated.
    char refused[512] = {};
    if (!WinplatRouteDriverCalls(module, refused, sizeof(refused))) {
        FreeLibrary(module);
        *reason = refused;
        return nullptr;
    }
    return module;
}

void* FindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseSharedLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace qorhost::detail
