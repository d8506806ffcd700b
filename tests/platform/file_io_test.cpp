// CreateFileW, ReadFile, FlushFileBuffers and WriteFile on a full disk: the
// calls a crash-safe save is made of.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "file_test_support.h"
#include "win32.h"

namespace {

using winplat_test::Exists;
using winplat_test::ReadText;
using winplat_test::ScratchFolder;
using winplat_test::WriteText;

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and can
// reuse names such as "db".
class FileIo : public ::testing::Test {
  protected:
    // The default share mode admits other readers only. A second open of a file that already has a
    // writer must pass FILE_SHARE_WRITE too.
    HANDLE Open(const std::string& name, DWORD disposition, DWORD access,
                DWORD share = FILE_SHARE_READ) {
        return CreateFileW(folder.Wide(name).c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ScratchFolder folder;
};

// Each row uses its own file name, so no row sees what another left behind. The cases that a table
// cannot hold, a read-only file and a malformed name, follow the loop.
TEST_F(FileIo, WideOpenFollowsTheDispositions) {
    struct Case {
        const char* name;
        const char* file;
        DWORD disposition;
        bool existsBefore;
        bool opens;
        // Checked after successful opens too. CREATE_ALWAYS over a file succeeds and still reports
        // ERROR_ALREADY_EXISTS, while the other successes must replace the marker with
        // ERROR_SUCCESS.
        DWORD lastError;
        // Empty also stands for a file that does not exist, since ReadText returns "" for one; the
        // separate Exists check tells the two apart.
        std::string contentAfter;  // of a file that held "old"
    };
    const Case cases[] = {
        {"create new", "a", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"create new over a file", "b", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"create always over a file", "c", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"open existing", "d", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"open existing, missing", "e", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
        {"open existing, missing folder", "no/e", OPEN_EXISTING, false, false, ERROR_PATH_NOT_FOUND,
         ""},
        {"open always", "f", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"truncate existing", "g", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existsBefore) {
            WriteText(folder.Posix(c.file), "old");
        }
        SetLastError(0x5A5A);
        HANDLE file = Open(c.file, c.disposition, GENERIC_READ | GENERIC_WRITE);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(GetLastError(), c.lastError);
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        }
        // A file is there afterwards if the open succeeded or if it was there before. Row "b"
        // shows the second half: CREATE_NEW is refused, and the old file must remain with its
        // content.
        EXPECT_EQ(Exists(folder.Posix(c.file)), c.opens || c.existsBefore);
        EXPECT_EQ(ReadText(folder.Posix(c.file)), c.contentAfter);
    }

    WriteText(folder.Posix("ro"), "old");
    // Mode 0444 takes write permission away from everyone. ScratchFolder adds the owner's back
    // before it deletes the folder.
    ASSERT_EQ(chmod(folder.Posix("ro").c_str(), 0444), 0);
    EXPECT_EQ(Open("ro", OPEN_EXISTING, GENERIC_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Wide text that is no Unicode names no file.
    const wchar_t unpaired[] = {0xD800, 0};
    EXPECT_EQ(CreateFileW(unpaired, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Only the fact of an error is required, not which one. 0xD800 is the first half of a
    // surrogate pair with no second half after it.
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

TEST_F(FileIo, ReadFileReadsToTheEndAndThenReportsNothingLeft) {
    WriteText(folder.Posix("db"), "0123456789");
    HANDLE file = Open("db", OPEN_EXISTING, GENERIC_READ);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD read = 99;
    ASSERT_TRUE(ReadFile(file, buffer, 4, &read, nullptr));
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, read), "0123");
    // Asks for 16 bytes when 6 of the 10 are left. A short read is a success, and the count alone
    // tells how much of the buffer is valid.
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));  // more than is left
    EXPECT_EQ(std::string(buffer, read), "456789");
    read = 99;
    // End of file is also a success, with a count of 0, so a reading loop must stop on the count
    // and not on the return value.
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));  // end of file
    EXPECT_EQ(read, 0u);
    CloseHandle(file);
}

// Covers two groups of refusals: bad arguments on a good handle, and handles that cannot be read.
// Each must set its own error, zero the count if there is one, and leave the file position alone.
TEST_F(FileIo, ReadFileRefusesWhatWindowsRefuses) {
    WriteText(folder.Posix("db"), "data");
    HANDLE reader = Open("db", OPEN_EXISTING, GENERIC_READ);
    HANDLE writer = Open("w", CREATE_NEW, GENERIC_WRITE);
    // A live handle of another kind, which must be told apart from a file and refused just as
    // INVALID_HANDLE_VALUE is.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    OVERLAPPED overlapped{};
    DWORD read = 99;
    char buffer[4];

    struct Case {
        const char* name;
        HANDLE handle;
        void* buffer;
        DWORD* count;
        OVERLAPPED* overlapped;
        DWORD error;
    };
    const Case cases[] = {
        {"an OVERLAPPED on a synchronous file", reader, buffer, &read, &overlapped,
         ERROR_INVALID_PARAMETER},
        {"no count without an OVERLAPPED", reader, buffer, nullptr, nullptr,
         ERROR_INVALID_PARAMETER},
        {"no buffer", reader, nullptr, &read, nullptr, ERROR_INVALID_PARAMETER},
        {"a handle without read access", writer, buffer, &read, nullptr, ERROR_ACCESS_DENIED},
        {"an event handle", event, buffer, &read, nullptr, ERROR_INVALID_HANDLE},
        {"an invalid handle", INVALID_HANDLE_VALUE, buffer, &read, nullptr, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row, so the 0 checked below was stored by this call and not left by the
        // one before.
        read = 99;
        EXPECT_FALSE(ReadFile(c.handle, c.buffer, sizeof buffer, c.count, c.overlapped));
        EXPECT_EQ(GetLastError(), c.error);
        if (c.count != nullptr) {
            EXPECT_EQ(read, 0u);
        }
    }
    // Nothing was consumed by the refused calls.
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &read, nullptr));
    // The full 4 bytes come back from the start of the file, so none of the refused reads on
    // `reader` moved its position.
    EXPECT_EQ(std::string(buffer, read), "data");
    CloseHandle(reader);
    CloseHandle(writer);
    CloseHandle(event);
}

TEST_F(FileIo, FlushNeedsWriteAccess) {
    HANDLE writer = Open("db", CREATE_NEW, GENERIC_WRITE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(writer, "abc", 3, nullptr, nullptr));
    EXPECT_TRUE(FlushFileBuffers(writer));
    // The writer is open for writing: the reader must share that.
    HANDLE reader = Open("db", OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The right to flush belongs to the handle, not the file: the same file was flushed through
    // `writer` just above, but a handle opened for reading only is refused.
    EXPECT_FALSE(FlushFileBuffers(reader));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(FlushFileBuffers(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(reader);
    CloseHandle(writer);
}

// A file-size limit stops a write part way, as a full disk does.
class FileSizeLimit {
  public:
    // Saves the signal handler and the limit, then lowers only the soft limit, so the destructor
    // can raise it again without privileges. Both settings apply to the whole process, so the
    // object should live only around the write under test.
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // report EFBIG instead of killing us
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        // A constructor has no return value, so the outcome is kept for Set(). Without that check
        // a failed setrlimit would let the write succeed and the test fail for a misleading
        // reason.
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit goes back first and the handler second; in the other order there would be a moment
    // when exceeding the limit could kill the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool Set() const { return m_set; }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

TEST_F(FileIo, WriteStoppedByTheFileSizeLimitIsADiskFull) {
    HANDLE file = Open("db", CREATE_NEW, GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string image(1240, 'x');
    DWORD written = 0;
    BOOL ok = TRUE;
    DWORD error = ERROR_SUCCESS;
    {
        // With 1240 bytes to write and room for 500, the last 740 cannot fit. The inner block
        // lifts the limit before the checks run, so it cannot hamper output from the test program
        // itself.
        FileSizeLimit limit(500);
        ASSERT_TRUE(limit.Set());
        ok = WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
        // Read inside the block, before the destructor's calls or anything else can change it.
        error = GetLastError();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, DWORD{ERROR_DISK_FULL});
    // The failed write still reports the 500 bytes it stored, and the file's size must agree with
    // that count.
    EXPECT_EQ(written, 500u);
    EXPECT_EQ(ReadText(folder.Posix("db")).size(), 500u);
    CloseHandle(file);
}

// The order is what protects the data: the new image is written and flushed under a temporary
// name, and only then takes over the real one. Until the rename "db" holds the complete old image,
// and afterwards the complete new one.
TEST_F(FileIo, ReplaceWithWriteThroughIsTheCrashSafeSave) {
    WriteText(folder.Posix("db"), "old image");
    HANDLE temp = Open("db.tmp", CREATE_NEW, GENERIC_WRITE);
    ASSERT_NE(temp, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(temp, "new image", 9, &written, nullptr));
    ASSERT_TRUE(FlushFileBuffers(temp));
    // Windows does not rename a file that is open without FILE_SHARE_DELETE, and this handle was
    // opened with read sharing only, so it must be closed first.
    ASSERT_TRUE(CloseHandle(temp));
    ASSERT_TRUE(MoveFileExW(folder.Wide("db.tmp").c_str(), folder.Wide("db").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadText(folder.Posix("db")), "new image");
    EXPECT_FALSE(Exists(folder.Posix("db.tmp")));
}

}  // namespace
