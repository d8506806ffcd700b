// Names are case-insensitive, as on Windows: "a.dat" and "A.DAT" are one file
// for every file call, share modes included, and so are folders named in
// another case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_test_support.h"
#include "win32.h"

namespace winplat_test {
namespace {

HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

TEST(NameCase, NamesThatDifferInCaseAreOneFile) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.Posix("Logs"));
    WriteText(folder.Posix("Logs/a.dat"), "content");
    const std::wstring other = folder.Wide("LOGS/A.DAT");

    EXPECT_NE(GetFileAttributesW(other.c_str()), INVALID_FILE_ATTRIBUTES);
    const HANDLE created = Open(other, GENERIC_WRITE, 0, CREATE_NEW);
    EXPECT_EQ(created, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    // One file: a handle under one name excludes opens under the other.
    const HANDLE held = Open(folder.Wide("Logs/a.dat"), GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const HANDLE second = Open(other, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(other.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(held);

    char buffer[16] = {};
    const HANDLE reader = Open(other, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(reader, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "content");
    CloseHandle(reader);

    EXPECT_TRUE(DeleteFileW(other.c_str()));
    EXPECT_FALSE(Exists(folder.Posix("Logs/a.dat")));
}

// A name that matches nothing in any case is created as written.
TEST(NameCase, ANewNameIsCreatedAsWritten) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.Posix("Logs"));
    const HANDLE created = Open(folder.Wide("LOGS/New.Dat"), GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);
    EXPECT_TRUE(Exists(folder.Posix("Logs/New.Dat")));
}

}  // namespace
}  // namespace winplat_test
