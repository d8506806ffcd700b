// CreateFileA and WriteFile: dispositions, Windows paths, write-through.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "file_test_support.h"
#include "win32.h"

namespace {

using winplat_test::Exists;
using winplat_test::ReadText;
using winplat_test::ScratchFolder;
using winplat_test::WriteText;

// Each test runs on its own fixture object, so files left in one test's folder are not met by the
// next. Tests open files through CreateFileA and check the outcome by POSIX path, which keeps the
// check apart from the path handling being tested.
class CreateFile : public ::testing::Test {
  protected:
    // Shares reading only, so while the returned handle is open a second open that asks to write
    // is refused. The result may be INVALID_HANDLE_VALUE; the caller checks it and closes the
    // handle.
    HANDLE Create(const std::string& name, DWORD disposition, DWORD access = GENERIC_WRITE) {
        return CreateFileA(folder.Windows(name).c_str(), access, FILE_SHARE_READ, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ScratchFolder folder;
};

TEST_F(CreateFile, DispositionsDecideWhatHappensToTheFile) {
    struct Case {
        const char* name;
        DWORD disposition;
        bool existsBefore;
        bool opens;
        DWORD lastError;
        std::string contentAfter;  // of a file that held "old"
    };
    // Opening and the last error are separate columns because they don't follow each other:
    // CREATE_ALWAYS and OPEN_ALWAYS over a file succeed and still report ERROR_ALREADY_EXISTS.
    const Case cases[] = {
        {"create new", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"create new over a file", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"create always", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"create always over a file", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"open existing", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"open existing, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
        {"open always", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"open always over a file", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"truncate existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {"truncate existing, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh name per row (file0.txt, file1.txt, ...) keeps a file made by an earlier row
        // from spoiling a row that needs it missing.
        const std::string name = "file" + std::to_string(index++) + ".txt";
        if (c.existsBefore) {
            WriteText(folder.Posix(name), "old");
        }
        // No row expects this value, so the ERROR_SUCCESS rows pass only if the call itself resets
        // the last error to 0.
        SetLastError(0x5A5A);
        HANDLE file = Create(name, c.disposition);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        // Read before CloseHandle and the file helpers run, since they could change the last
        // error.
        EXPECT_EQ(GetLastError(), c.lastError);
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        }
        // An empty contentAfter fits both an empty and a missing file; this check tells them
        // apart. A refused CREATE_NEW over a file gives false || true, so the file must still be
        // there.
        EXPECT_EQ(Exists(folder.Posix(name)), c.opens || c.existsBefore);
        EXPECT_EQ(ReadText(folder.Posix(name)), c.contentAfter);
    }
}

TEST_F(CreateFile, NewFileWouldNotFollowALink) {
    WriteText(folder.Posix("target.txt"), "keep");
    ASSERT_EQ(symlink(folder.Posix("target.txt").c_str(), folder.Posix("link.txt").c_str()), 0);
    // The link's own name counts as taken. Following it would open target.txt, which the last
    // check shows untouched.
    EXPECT_EQ(Create("link.txt", CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadText(folder.Posix("target.txt")), "keep");
}

TEST_F(CreateFile, BackslashesAndSlashesBothSeparate) {
    ASSERT_EQ(mkdir(folder.Posix("logs").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.Posix("logs/sensor").c_str(), 0755), 0);
    // The path holds both separators and goes straight to CreateFileA. To POSIX a backslash is an
    // ordinary name character, so without translation this would look for a folder named
    // "logs\sensor".
    const std::string mixed = folder.Posix("logs") + "\\sensor/a.txt";
    HANDLE file = CreateFileA(mixed.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(Exists(folder.Posix("logs/sensor/a.txt")));

    file = Create("logs\\sensor\\b.txt", CREATE_NEW);  // every separator a backslash
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(Exists(folder.Posix("logs/sensor/b.txt")));
}

TEST_F(CreateFile, MissingFolderAndFolderAsFileAreRefused) {
    // A missing parent folder gives ERROR_PATH_NOT_FOUND, unlike a missing last component, which
    // gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Create("missing/a.txt", CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    ASSERT_EQ(mkdir(folder.Posix("dir").c_str(), 0755), 0);
    // Reading is tried as well because a POSIX open of a folder for reading succeeds, so that
    // refusal does not come by itself.
    for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
        EXPECT_EQ(Create("dir", OPEN_EXISTING, access), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // 0 is none of the five dispositions. The call must be refused before it touches the disk,
    // hence the check that x.txt was not made.
    EXPECT_EQ(Create("x.txt", 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(Exists(folder.Posix("x.txt")));
}

TEST_F(CreateFile, ReadOnlyFileCannotBeOpenedForWriting) {
    WriteText(folder.Posix("ro.txt"), "old");
    ASSERT_EQ(chmod(folder.Posix("ro.txt").c_str(), 0444), 0);
    // CREATE_NEW is left out: it fails on any existing file, whatever its permissions.
    for (const DWORD disposition : {DWORD{OPEN_EXISTING}, DWORD{CREATE_ALWAYS},
                                    DWORD{TRUNCATE_EXISTING}, DWORD{OPEN_ALWAYS}}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(Create("ro.txt", disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the file, so the refusal has to come before
    // any truncation.
    EXPECT_EQ(ReadText(folder.Posix("ro.txt")), "old");
    HANDLE reader = Create("ro.txt", OPEN_EXISTING, GENERIC_READ);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
}

TEST_F(CreateFile, WritesAreInTheFileWhenWriteFileReturns) {
    HANDLE file = Create("log.txt", CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "first line\n", 11, &written, nullptr));
    EXPECT_EQ(written, 11u);
    // Read by path before CloseHandle, so bytes held back in a buffer until closing would fail
    // here.
    EXPECT_EQ(ReadText(folder.Posix("log.txt")), "first line\n");  // handle still open
    ASSERT_TRUE(WriteFile(file, "second\n", 7, &written, nullptr));
    EXPECT_EQ(ReadText(folder.Posix("log.txt")), "first line\nsecond\n");
    // A null buffer is accepted when the length is 0. The count still holds 7 from the previous
    // write, so the 0 below shows that this call stored it.
    ASSERT_TRUE(WriteFile(file, nullptr, 0, &written, nullptr));
    EXPECT_EQ(written, 0u);
    CloseHandle(file);
}

// Append rights alone keep every byte that was there; write rights start at 0.
TEST_F(CreateFile, AppendRightsAloneWriteOnlyAtTheEnd) {
    WriteText(folder.Posix("log.txt"), "kept\n");
    HANDLE file = Create("log.txt", OPEN_EXISTING, FILE_APPEND_DATA);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "added\n", 6, &written, nullptr));
    EXPECT_EQ(ReadText(folder.Posix("log.txt")), "kept\nadded\n");
    // Another writer may add meanwhile; the next line still goes after it.
    WriteText(folder.Posix("log.txt"), "kept\nadded\nother\n");
    // The handle's own last write ended at byte 11, but the file is now 17 bytes long. Writing at
    // a remembered position would overwrite "other"; the end must be found anew for each write.
    ASSERT_TRUE(WriteFile(file, "last\n", 5, &written, nullptr));
    EXPECT_EQ(ReadText(folder.Posix("log.txt")), "kept\nadded\nother\nlast\n");
    CloseHandle(file);

    // Append rights open no missing file, and write as much as write rights for
    // the share modes: a second writer that shares no writing is refused.
    EXPECT_EQ(Create("missing.txt", OPEN_EXISTING, FILE_APPEND_DATA), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE appender = Create("log.txt", OPEN_EXISTING, FILE_APPEND_DATA);
    ASSERT_NE(appender, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Create("log.txt", OPEN_EXISTING, GENERIC_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Must be closed before the next open, which asks for write rights that this handle does not
    // share.
    CloseHandle(appender);

    HANDLE overwriter = Create("log.txt", OPEN_EXISTING, GENERIC_WRITE);
    ASSERT_NE(overwriter, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(overwriter, "KEPT", 4, &written, nullptr));
    // Four bytes replace "kept" and nothing is truncated, so the old newline and the "a" of
    // "added" follow.
    EXPECT_EQ(ReadText(folder.Posix("log.txt")).substr(0, 6), "KEPT\na");
    CloseHandle(overwriter);
}

TEST_F(CreateFile, OverlappedWriteGoesToItsOffsetAndCompletes) {
    HANDLE file = Create("data.bin", CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(file, "abcdef", 6, nullptr, nullptr));
    OVERLAPPED at2{};
    // The handle has just written 6 bytes, yet the offset decides the place: "XY" replaces bytes 2
    // and 3, turning "abcdef" into "abXYef".
    at2.u.s.Offset = 2;
    // Created unsignalled, so the zero-timeout wait below succeeds only if WriteFile set the
    // event.
    at2.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(WriteFile(file, "XY", 2, nullptr, &at2));
    EXPECT_EQ(ReadText(folder.Posix("data.bin")), "abXYef");
    EXPECT_EQ(WaitForSingleObject(at2.hEvent, 0), WAIT_OBJECT_0);
    DWORD transferred = 0;
    EXPECT_TRUE(GetOverlappedResult(file, &at2, &transferred, FALSE));
    EXPECT_EQ(transferred, 2u);
    // The write has already completed, so there is nothing left to cancel.
    EXPECT_FALSE(CancelIoEx(file, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
    CloseHandle(at2.hEvent);
    CloseHandle(file);
}

TEST_F(CreateFile, WriteFileRefusesWhatItCannotWrite) {
    WriteText(folder.Posix("r.txt"), "keep");
    HANDLE reader = Create("r.txt", OPEN_EXISTING, GENERIC_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE writer = Create("w.txt", CREATE_NEW);

    struct Case {
        const char* name;
        HANDLE handle;
        const void* buffer;
        DWORD error;
    };
    // Each row asks for one byte, so the null buffer is an error here, unlike in a zero-length
    // write.
    const Case cases[] = {
        {"read-only handle", reader, "x", ERROR_ACCESS_DENIED},
        {"event handle", event, "x", ERROR_INVALID_HANDLE},
        {"invalid handle", INVALID_HANDLE_VALUE, "x", ERROR_INVALID_HANDLE},
        {"no buffer", writer, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no outcome expects, to show that a refused write sets the count to 0
        // and does not leave it alone.
        DWORD written = 99;
        EXPECT_FALSE(WriteFile(c.handle, c.buffer, 1, &written, nullptr));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(written, 0u);
    }
    EXPECT_EQ(ReadText(folder.Posix("r.txt")), "keep");
    CloseHandle(reader);
    CloseHandle(writer);
    CloseHandle(event);
}

}  // namespace
