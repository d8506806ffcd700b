// Without the long-path prefix Windows refuses a path of MAX_PATH (260)
// characters or more in every file call, as ERROR_PATH_NOT_FOUND; with the
// prefix "\\?\" a path may be as long as 32,767 characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "file_test_support.h"
#include "win32.h"

namespace winplat_test {
namespace {

// A file path of exactly `length` characters in `folder`: folders of 100
// characters, then a file name that makes up the rest.
std::string PathOfLength(const ScratchFolder& folder, size_t length) {
    // The folder's own path counts towards `length`, so `length` must exceed it by at least the
    // slash; otherwise the unsigned subtraction below wraps around.
    std::string path = folder.Posix("");
    // Another folder is added only if a slash, its 100 characters, the next slash and more than 20
    // characters of file name still fit. With a folder path of 40 and a length of 300, the path
    // grows to 141 and 242, then stops as 242 + 122 is not below 300. A slash and 57 times 'f'
    // make up the rest. The file name never exceeds 121 characters, so the whole path is what
    // becomes too long, not one part of it.
    while (path.size() + 1 + 100 + 1 + 20 < length) {
        path += "/" + std::string(100, 'd');
        std::filesystem::create_directories(path);
    }
    path += "/";
    path += std::string(length - path.size(), 'f');
    return path;
}

std::wstring Wide(const std::string& path) {
    // Widens character by character, which gives the right text only for ASCII paths.
    return std::wstring(path.begin(), path.end());
}

struct FileCall {
    const char* name;
    // The call on an existing file `path`: whether it succeeded.
    std::function<bool(const std::wstring& path)> call;
};

// Each entry cleans up what it opens and reports plain success, so one loop can hold them all to
// the same limit. The rename and the delete take the file away, so every call needs a file of its
// own.
const FileCall kCalls[] = {
    {"CreateFileW",
     [](const std::wstring& path) {
         const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         return file != INVALID_HANDLE_VALUE && CloseHandle(file) != FALSE;
     }},
    {"_wfsopen",
     [](const std::wstring& path) {
         FILE* file = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
         return file != nullptr && fclose(file) == 0;
     }},
    {"GetFileAttributesW",
     [](const std::wstring& path) {
         return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
     }},
    {"SetFileAttributesW",
     [](const std::wstring& path) {
         return SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
     }},
    {"MoveFileExW from",
     [](const std::wstring& path) {
         // Only the last character changes, from 'f' to 'g'. Both names have the same length and
         // so lie on the same side of the limit.
         const std::wstring renamed = path.substr(0, path.size() - 1) + L"g";
         return MoveFileExW(path.c_str(), renamed.c_str(), 0) != FALSE;
     }},
    {"DeleteFileW", [](const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }},
};

TEST(PathLength, PathsOfMaxPathCharactersOrMoreNeedTheLongForm) {
    // 259 is the longest path accepted without the prefix, 260 the first one refused, and 300 lies
    // well past the edge.
    for (const size_t length : {size_t{MAX_PATH - 1}, size_t{MAX_PATH}, size_t{300}}) {
        for (const FileCall& call : kCalls) {
            SCOPED_TRACE(std::string(call.name) + ", " + std::to_string(length) + " characters");
            ScratchFolder folder;
            const std::string path = PathOfLength(folder, length);
            ASSERT_EQ(path.size(), length);
            WriteText(path, "x");
            // The long form reaches every file, the prefix being no part of its name.
            EXPECT_NE(GetFileAttributesW((L"\\\\?\\" + Wide(path)).c_str()),
                      INVALID_FILE_ATTRIBUTES)
                << "long form";
            // Cleared so that the code checked below comes from this call and not from an earlier
            // one.
            SetLastError(0);
            const bool done = call.call(Wide(path));
            if (length < MAX_PATH) {
                EXPECT_TRUE(done) << GetLastError();
            } else {
                EXPECT_FALSE(done);
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
                // A refused rename or delete must leave the file where it was.
                EXPECT_TRUE(Exists(path));
            }
        }
    }
}

TEST(PathLength, ANewFileTooLongForMaxPathIsNotCreated) {
    ScratchFolder folder;
    // PathOfLength has made all the parent folders, so ERROR_PATH_NOT_FOUND below can only be
    // about the length.
    const std::string path = PathOfLength(folder, MAX_PATH);
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(Exists(path));
    const HANDLE narrow = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(narrow, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Exists(path));

    // The same path is accepted once it has the prefix, which shows that the refusals above were
    // not caused by the folder or the name.
    const HANDLE longForm = CreateFileW((L"\\\\?\\" + Wide(path)).c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(longForm, INVALID_HANDLE_VALUE);
    CloseHandle(longForm);
    EXPECT_TRUE(Exists(path));
}

}  // namespace
}  // namespace winplat_test
