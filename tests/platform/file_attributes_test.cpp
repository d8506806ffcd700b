// File attributes, deletion, moves and _wfsopen on Windows-style paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "file_test_support.h"
#include "win32.h"

namespace {

using winplat_test::Exists;
using winplat_test::ReadText;
using winplat_test::ScratchFolder;
using winplat_test::WriteText;

// Checks the Windows file calls against real files in a scratch folder. The tests prepare and
// inspect files by their POSIX path and pass the wide path of the same name to the call under
// test, so each effect is seen from both sides. The read-only attribute is mapped to permission
// bits, and failures are compared by last error, or by errno for _wfsopen.
constexpr DWORD kErrorInvalidName = 123;

class FileAttributes : public ::testing::Test {
  protected:
    DWORD Attributes(const std::string& name) {
        return GetFileAttributesW(folder.Wide(name).c_str());
    }
    // GoogleTest builds a new fixture for each test, so every test has a ScratchFolder object of
    // its own.
    ScratchFolder folder;
};

TEST_F(FileAttributes, ReportKindAndReadOnly) {
    WriteText(folder.Posix("plain.txt"), "x");
    WriteText(folder.Posix("ro.txt"), "x");
    ASSERT_EQ(chmod(folder.Posix("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(folder.Posix("dir").c_str(), 0755), 0);
    // Mode 0555 lacks the owner write bit, so this folder must report both the directory and the
    // read-only flag.
    ASSERT_EQ(mkdir(folder.Posix("rodir").c_str(), 0555), 0);

    EXPECT_EQ(Attributes("plain.txt"), DWORD{FILE_ATTRIBUTE_NORMAL});
    EXPECT_EQ(Attributes("ro.txt"), DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(Attributes("dir"), DWORD{FILE_ATTRIBUTE_DIRECTORY});
    EXPECT_EQ(Attributes("rodir"), DWORD{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY});

    // The error tells what is missing: the last name alone gives ERROR_FILE_NOT_FOUND, a missing
    // parent folder gives ERROR_PATH_NOT_FOUND. An empty path counts as the second kind.
    EXPECT_EQ(Attributes("missing.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Attributes("missing/a.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(L""), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileAttributes, ReadOnlyFileResistsDeletionUntilCleared) {
    WriteText(folder.Posix("db.bin"), "slots");
    const std::wstring path = folder.Wide("db.bin");

    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), DWORD{FILE_ATTRIBUTE_READONLY});
    // POSIX lets a file be unlinked whatever its own mode, as only the folder's permissions count.
    // The refusal therefore needs a check of the attribute before the unlink.
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadText(folder.Posix("db.bin")), "slots");

    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), DWORD{FILE_ATTRIBUTE_NORMAL});
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(Exists(folder.Posix("db.bin")));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileAttributes, ReadOnlyTouchesOnlyTheOwnerWriteBit) {
    WriteText(folder.Posix("f"), "x");
    // Group write is set on purpose, to show that it is left alone. Read-only clears 0200 and
    // turns 0664 into 0464; going back to normal sets that bit again and gives 0664.
    ASSERT_EQ(chmod(folder.Posix("f").c_str(), 0664), 0);
    const std::wstring path = folder.Wide("f");
    struct stat status {};

    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(stat(folder.Posix("f").c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 07777, 0464u);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_EQ(stat(folder.Posix("f").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0664u);

    EXPECT_FALSE(SetFileAttributesW(folder.Wide("missing").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileAttributes, DeleteRefusesFoldersAndReportsMissingFiles) {
    ASSERT_EQ(mkdir(folder.Posix("dir").c_str(), 0755), 0);
    // An existing folder is refused as access denied, not reported as missing, which keeps it
    // apart from the two cases below.
    EXPECT_FALSE(DeleteFileW(folder.Wide("dir").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(folder.Wide("nothing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileW(folder.Wide("no/thing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileAttributes, WidePathsBecomeUtf8) {
    // "café" folder and a CJK file name, written as a Windows caller would.
    ASSERT_EQ(mkdir(folder.Posix("caf\xC3\xA9").c_str(), 0755), 0);
    WriteText(folder.Posix("caf\xC3\xA9/\xE6\x8C\x87.txt"), "x");
    // The wide path joins folder and file with a backslash, while the file was created with a
    // slash, so separator and encoding are converted together.
    const std::wstring wide = folder.Wide("") + L"caf\u00E9\\\u6307.txt";
    EXPECT_EQ(GetFileAttributesW(wide.c_str()), DWORD{FILE_ATTRIBUTE_NORMAL});

    // The same file named with a UTF-16 surrogate pair elsewhere: U+1F600.
    WriteText(folder.Posix("\xF0\x9F\x98\x80"), "x");
    // The pair stays two elements even where wchar_t has 32 bits, and the conversion must join
    // them: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Encoding each half separately would name a
    // different file.
    const std::wstring pair = folder.Wide("") + std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(GetFileAttributesW(pair.c_str()), DWORD{FILE_ATTRIBUTE_NORMAL});

    // Not UTF-16: a surrogate without its partner, or the code point squeezed
    // into one element (no WCHAR of Windows can hold it).
    for (const std::wstring& name :
         {std::wstring{wchar_t(0xD83D), L'a'}, std::wstring{wchar_t(0xDE00)},
          std::wstring{static_cast<wchar_t>(0x1F600)}}) {
        // The first element is traced as a number because these names are not valid text.
        SCOPED_TRACE(static_cast<unsigned>(name[0]));
        const std::wstring invalid = folder.Wide("") + name;
        EXPECT_EQ(GetFileAttributesW(invalid.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), kErrorInvalidName);
    }
}

TEST_F(FileAttributes, MoveReplacesOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool targetExists;
        bool targetReadOnly;
        DWORD flags;
        bool moves;
        DWORD error;
    };
    // POSIX rename replaces an existing target without asking, even a read-only one, so both
    // refusals need checks of their own.
    const Case cases[] = {
        {"to a new name", false, false, 0, true, ERROR_SUCCESS},
        {"onto a file without replace", true, false, 0, false, ERROR_ALREADY_EXISTS},
        {"onto a file with replace", true, false, MOVEFILE_REPLACE_EXISTING, true, ERROR_SUCCESS},
        {"write-through replace", true, false, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH,
         true, ERROR_SUCCESS},
        {"onto a read-only file", true, true, MOVEFILE_REPLACE_EXISTING, false,
         ERROR_ACCESS_DENIED},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = "from" + std::to_string(index);
        // The index advances only here, after both names have used it, so case 0 works on from0
        // and to0 and no case meets files of another.
        const std::string to = "to" + std::to_string(index++);
        WriteText(folder.Posix(from), "new");
        if (c.targetExists) {
            WriteText(folder.Posix(to), "old");
            if (c.targetReadOnly) {
                ASSERT_EQ(chmod(folder.Posix(to).c_str(), 0444), 0);
            }
        }
        // Successful moves are expected to leave the last error at ERROR_SUCCESS, so an error left
        // by the case before must be cleared.
        SetLastError(0);
        EXPECT_EQ(MoveFileExW(folder.Wide(from).c_str(), folder.Wide(to).c_str(), c.flags),
                  c.moves ? TRUE : FALSE);
        EXPECT_EQ(GetLastError(), c.error);
        // A refused move must leave the source in place and the old target content whole; a
        // successful one removes the source name.
        EXPECT_EQ(Exists(folder.Posix(from)), !c.moves);
        EXPECT_EQ(ReadText(folder.Posix(to)), c.moves ? "new" : (c.targetExists ? "old" : ""));
    }
    EXPECT_FALSE(MoveFileExW(folder.Wide("none").c_str(), folder.Wide("x").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The first case left to0 behind, so the source exists and the null target alone explains the
    // error.
    EXPECT_FALSE(MoveFileExW(folder.Wide("to0").c_str(), nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileAttributes, WfsopenOpensWindowsPathsWithTheRuntimesModes) {
    const std::wstring path = folder.Wide("db.bin");
    // Wide mode strings and a sharing flag are what a Windows caller passes; the result is an
    // ordinary FILE for the standard functions.
    FILE* out = _wfsopen(path.c_str(), L"wb", _SH_DENYWR);
    ASSERT_NE(out, nullptr);
    std::fputs("record", out);
    std::fclose(out);
    EXPECT_EQ(ReadText(folder.Posix("db.bin")), "record");

    FILE* in = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
    ASSERT_NE(in, nullptr);
    char text[8] = {};
    // One byte less than the buffer is requested, so the zeroed last byte ends the string. Of the
    // 7 bytes asked for, 6 arrive because the file ends there.
    EXPECT_EQ(std::fread(text, 1, sizeof(text) - 1, in), 6u);
    EXPECT_STREQ(text, "record");
    std::fclose(in);

    // The ccs suffix must be accepted without changing the bytes: the final content is the old
    // record plus one character, with no byte order mark.
    FILE* appended = _wfsopen(path.c_str(), L"a+b,ccs=UTF-8", _SH_DENYNO);
    ASSERT_NE(appended, nullptr);
    std::fputs("!", appended);
    std::fclose(appended);
    EXPECT_EQ(ReadText(folder.Posix("db.bin")), "record!");
}

TEST_F(FileAttributes, WfsopenRefusesLikeTheRuntime) {
    WriteText(folder.Posix("ro.bin"), "keep");
    ASSERT_EQ(chmod(folder.Posix("ro.bin").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(folder.Posix("dir").c_str(), 0755), 0);

    struct Case {
        const char* name;
        std::string file;
        const wchar_t* mode;
        int error;
    };
    // The folder case needs a check of its own on POSIX, where a folder can be opened for reading.
    // The two bad modes name a file that exists, so EINVAL can come only from the mode.
    const Case cases[] = {
        {"missing file", "missing.bin", L"rb", ENOENT},
        {"read-only for writing", "ro.bin", L"r+b", EACCES},
        {"read-only truncated", "ro.bin", L"wb", EACCES},
        {"folder", "dir", L"rb", EACCES},
        {"unknown mode", "ro.bin", L"q", EINVAL},
        {"empty mode", "ro.bin", L"", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the code from the case before cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(_wfsopen(folder.Wide(c.file).c_str(), c.mode, _SH_DENYNO), nullptr);
        EXPECT_EQ(errno, c.error);
    }
    // The refused "wb" open must fail before it truncates, so the content has to be intact.
    // Opening for reading must still work afterwards.
    EXPECT_EQ(ReadText(folder.Posix("ro.bin")), "keep");
    FILE* reader = _wfsopen(folder.Wide("ro.bin").c_str(), L"rb", _SH_DENYNO);
    EXPECT_NE(reader, nullptr);
    std::fclose(reader);
}

}  // namespace
