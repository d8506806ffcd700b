/*
 * Answers two questions about a database path from file attributes alone: whether something is
 * there, and whether its folder exists. Nothing is opened or created.
 */
#include "path_checks.h"

#include <string>

#include "foundation/log.h"

namespace {

constexpr DWORD kSystemAttribute = 0x00000004;
constexpr DWORD kOrdinaryAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      kSystemAttribute | FILE_ATTRIBUTE_DIRECTORY |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;

}  // namespace

bool IsPathPresent(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    // The first test is needed because INVALID_FILE_ATTRIBUTES has all bits set and would pass the
    // mask.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kOrdinaryAttributes) != 0;
}

bool ParentFolderExists(LPCWSTR path) {
    // The path must not be null. For "C:\data\x.db" the last separator is at 7, which leaves
    // "C:\data" to be checked.
    const std::wstring text(path);
    const size_t separator = text.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return false;
    }
    // "\name" lies in the root folder.
    const std::wstring folder = separator == 0 ? text.substr(0, 1) : text.substr(0, separator);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HRESULT CheckDatabaseFolder(LPCWSTR path, const char* function) {
    if (ParentFolderExists(path)) {
        return S_OK;
    }
    QLOG(LOG_LEVEL_ERROR, function, "Parent FilePath not Exist.");
    return WINBIO_E_DATABASE_CANT_CREATE;
}
