// SHGetFolderPathA for the one folder the adapters ask for: the common
// application-data folder, $PROGRAMDATA when set, else a fixed default.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "win32.h"
#include "win32_errors.h"

namespace {
constexpr std::string_view kDefaultCommonAppData = "/tmp/ProgramData";
}

HRESULT WINAPI SHGetFolderPathA(HWND /*hwnd*/, int csidl, HANDLE /*hToken*/, DWORD /*dwFlags*/,
                                LPSTR pszPath) {
    if (pszPath == nullptr) {
        return E_INVALIDARG;
    }
    // A failed query leaves an empty path, which callers may go on with.
    pszPath[0] = '\0';
    if (csidl != CSIDL_COMMON_APPDATA) {
        return E_INVALIDARG;
    }
    const char* configured = std::getenv("PROGRAMDATA");
    std::string_view folder = (configured != nullptr && configured[0] != '\0')
                                  ? std::string_view(configured)
                                  : kDefaultCommonAppData;
    // Windows answers without a trailing separator; callers append "\...".
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.remove_suffix(1);
    }
    if (folder.size() >= MAX_PATH) {
        return HRESULT_FROM_WIN32(winplat::kErrorFilenameExcedRange);
    }
    std::memcpy(pszPath, folder.data(), folder.size());
    pszPath[folder.size()] = '\0';
    return S_OK;
}
