#include "foundation/log_retention.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "win32_folder.h"

namespace {

constexpr size_t kStampDigits = 14;
constexpr char kExtension[] = ".txt";

// "<prefix>_" + 14 digits + ".txt", exactly as the adapters name their files.
bool IsAdapterLogName(const char* name, const char* prefix) {
    const size_t prefixLength = strlen(prefix);
    if (strncmp(name, prefix, prefixLength) != 0 || name[prefixLength] != '_') {
        return false;
    }
    const char* digits = name + prefixLength + 1;
    for (size_t i = 0; i < kStampDigits; ++i) {
        if (digits[i] < '0' || digits[i] > '9') {
            return false;
        }
    }
    return strcmp(digits + kStampDigits, kExtension) == 0;
}

bool IsPlainFile(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

std::vector<std::string> AdapterLogNames(const char* folder, const char* prefix) {
    std::vector<std::string> names;
    char pattern[MAX_PATH] = {};
    const int length = snprintf(pattern, sizeof pattern, "%s\\%s_*.txt", folder, prefix);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof pattern) {
        return names;
    }
    WIN32_FIND_DATAA entry{};
    const HANDLE find = FindFirstFileA(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    try {
        do {
            entry.cFileName[sizeof entry.cFileName - 1] = '\0';
            if (IsPlainFile(entry.dwFileAttributes) && IsAdapterLogName(entry.cFileName, prefix)) {
                names.emplace_back(entry.cFileName);
            }
        } while (FindNextFileA(find, &entry));
    } catch (...) {
        names.clear();  // no memory: keep every file this time
    }
    FindClose(find);
    return names;
}

}  // namespace

void PruneAdapterLogs(const char* folder, const char* prefix, size_t keep) noexcept {
    if (folder == nullptr || prefix == nullptr) {
        return;
    }
    const DWORD lastError = GetLastError();
    try {
        std::vector<std::string> names = AdapterLogNames(folder, prefix);
        if (names.size() > keep) {
            // The stamp orders the names by time, oldest first.
            std::sort(names.begin(), names.end());
            for (size_t i = 0; i < names.size() - keep; ++i) {
                char path[MAX_PATH] = {};
                const int length = snprintf(path, sizeof path, "%s\\%s", folder, names[i].c_str());
                if (length > 0 && static_cast<size_t>(length) < sizeof path) {
                    DeleteFileA(path);
                }
            }
        }
    } catch (...) {
        // No memory for the names: the folder is pruned at a later Attach.
    }
    SetLastError(lastError);
}
