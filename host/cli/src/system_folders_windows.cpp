#include <windows.h>
#include <io.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>

#include "system_folders.h"
#include "utf16_text.h"

namespace wbiohost {

namespace fs = std::filesystem;

namespace {

std::string KnownFolder(int csidl) {
    // SHGetFolderPathW takes no buffer length and expects room for MAX_PATH characters.
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return {};
    }
    return fs::path(path).string();
}

}  // namespace

std::string MakeTemporaryFolder(const std::string& prefix) {
    std::error_code error;
    const fs::path root = fs::temp_directory_path(error);
    if (error) {
        return {};
    }
    // A name of the process, the tick count and a counter, taken only if new.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const fs::path folder =
            root / (prefix + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(GetTickCount64()) + "-" + std::to_string(attempt));
        // CreateDirectoryW fails on an existing name, so success proves the folder is new. Only a
        // name already taken is worth another attempt; other errors end the search.
        if (CreateDirectoryW(folder.wstring().c_str(), nullptr)) {
            return folder.string();
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return {};
        }
    }
    return {};
}

std::string ExecutableFolder() {
    wchar_t path[32768] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    // A path that does not fit is cut and the buffer size returned, so 32768 is refused just as 0
    // is.
    return length == 0 || length >= 32768 ? std::string() : fs::path(path).parent_path().string();
}

std::string CommonAppData() {
    return KnownFolder(CSIDL_COMMON_APPDATA);
}

bool MoveCommonAppData(const std::string&) {
    return false;
}

std::string UserDataFolder() {
    return KnownFolder(CSIDL_LOCAL_APPDATA);
}

std::string FolderLacks(const std::string&) {
    return std::string();
}

namespace {

// Why the existing file `path` cannot be opened for `access`, or nothing.
std::string WhyNotOpenable(const std::string& path, DWORD access) {
    const auto wide = winplat::Utf8ToUtf16(path);
    if (!wide) {
        return "the path is not valid UTF-8";
    }
    // Opening asks the file's access list (and, to write, its read-only attribute).
    const HANDLE file =
        CreateFileW(wide->c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return std::string();
    }
    const DWORD error = GetLastError();
    // Another program holding it now is no reason: the adapters wait for it.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_FILE_NOT_FOUND ? std::string()
           : error == ERROR_ACCESS_DENIED ? std::string("access denied")
                                          : "Windows error " + std::to_string(error);
}

}  // namespace

std::string WhyNotReadable(const std::string& path) {
    return WhyNotOpenable(path, GENERIC_READ);
}

std::string WhyNotWritable(const std::string& path) {
    return WhyNotOpenable(path, GENERIC_WRITE);
}

void KeepNewFilesPrivate() {}

bool StdoutIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

bool StdinIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

}  // namespace wbiohost
