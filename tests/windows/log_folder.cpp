/*
 * Clears a prefix's old logs before an adapter runs and reads the new log back afterwards. Both
 * steps find files through the same wildcard pattern, so the two calls need the same prefix. The
 * path returned by the first call is the folder to give the second, and an empty path means that
 * the folder is not ready.
 */
#include "log_folder.h"

#include <vector>

#include "win32.h"

namespace {

bool EnsureFolder(const std::wstring& folder) {
    return CreateDirectoryW(folder.c_str(), nullptr) != FALSE ||
           GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring LogPattern(const std::wstring& folder, const wchar_t* prefix) {
    return folder + L"\\" + prefix + L"_*.txt";
}

// The names of the files in `folder` that match "<prefix>_*.txt".
std::vector<std::wstring> FindLogs(const std::wstring& folder, const wchar_t* prefix) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(LogPattern(folder, prefix).c_str(), &found);
    // A search without a match ends here too, so callers get an empty list for it.
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(folder + L"\\" + found.cFileName);
    } while (FindNextFileW(search, &found) != FALSE);
    FindClose(search);
    return names;
}

}  // namespace

std::wstring PrepareLogFolder(const wchar_t* prefix) {
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                appData))) {
        return {};
    }
    const std::wstring vendor = std::wstring(appData) + L"\\Velmora";
    const std::wstring folder = vendor + L"\\WBDI";
    // CreateDirectoryW makes a single level, so the parent has to come first.
    if (!EnsureFolder(vendor) || !EnsureFolder(folder)) {
        return {};
    }
    for (const std::wstring& stale : FindLogs(folder, prefix)) {
        // One log that cannot be deleted fails the whole call, though those before it are already
        // gone.
        if (DeleteFileW(stale.c_str()) == FALSE) {
            return {};
        }
    }
    return folder;
}

bool ReadAdapterLog(const std::wstring& folder, const wchar_t* prefix, std::string& text) {
    text.clear();
    const std::vector<std::wstring> logs = FindLogs(folder, prefix);
    if (logs.empty()) {
        return false;
    }
    // The adapter's logger keeps the file open for writing.
    const HANDLE file = CreateFileW(logs.front().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    char chunk[4096];
    DWORD read = 0;
    // ReadFile marks the end of the file by succeeding with zero bytes, hence the second
    // condition.
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) != FALSE && read > 0) {
        text.append(chunk, read);
    }
    CloseHandle(file);
    return true;
}
