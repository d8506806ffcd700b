// The file-call fault switch: each kind of call fails when told to, does
// nothing else, and only calls in the scope count.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "file_test_support.h"
#include "winplat_host.h"

namespace {

using winplat_test::Exists;
using winplat_test::ReadText;
using winplat_test::ScratchFolder;
using winplat_test::WriteText;

// The switch is reached through free functions and keeps its state between calls, so it is cleared
// both before and after each test; otherwise a fault left armed by one test could strike the next.
class FileFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clearing also drops the scope and the counts, so it has to come before the scope is set;
        // the other way round the test would run unscoped.
        WinplatClearFileFaults();
        // An empty name gives the folder's root with a trailing slash, so the scope covers what
        // lies below the folder.
        WinplatSetFileFaultScope(folder.Posix("").c_str());
    }
    void TearDown() override { WinplatClearFileFaults(); }

    // Share mode 0 asks for exclusive use, so a test closes one handle before it opens the same
    // file again. A failed open comes back as INVALID_HANDLE_VALUE, unchecked.
    HANDLE Open(const std::string& name, DWORD disposition, DWORD access) {
        return CreateFileW(folder.Wide(name).c_str(), access, 0, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ScratchFolder folder;
};

// One call of a kind, made to fail by the switch, and what must be true after.
struct FaultCase {
    const char* name;
    WINPLAT_FILE_CALL kind;
    // Used twice: it is the code the fault is armed with and the code GetLastError must return
    // afterwards.
    DWORD error;
    // Runs the call on a folder holding "db" ("old") and an open handle `file`
    // on "new" (created for writing); returns whether it succeeded.
    std::function<bool(ScratchFolder&, HANDLE file)> call;
    // Checks that the failed call did nothing else.
    std::function<void(ScratchFolder&, HANDLE file)> after;
};

// Each row gets its own folder and a freshly armed fault. The loop then runs `call`, checks the
// last error, lets `after` inspect the folder or handle, and finally compares the count for that
// kind.
TEST_F(FileFaults, EachKindFailsWithItsErrorAndDoesNothingElse) {
    // Both rows using this check open "x" with a disposition that would create it, so a missing
    // file shows that the failed open never got that far.
    const auto noNewFile = [](ScratchFolder& f, HANDLE) { EXPECT_FALSE(Exists(f.Posix("x"))); };
    const FaultCase cases[] = {
        {"CreateFileW", WINPLAT_FILE_OPEN, ERROR_ACCESS_DENIED,
         [](ScratchFolder& f, HANDLE) {
             HANDLE h = CreateFileW(f.Wide("x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                                    nullptr);
             // CloseHandle runs only after a successful open, so on the expected path nothing
             // comes between the failure and the loop's check of the last error.
             return h != INVALID_HANDLE_VALUE && CloseHandle(h);
         },
         noNewFile},
        {"CreateFileA", WINPLAT_FILE_OPEN, ERROR_SHARING_VIOLATION,
         [](ScratchFolder& f, HANDLE) {
             HANDLE h = CreateFileA(f.Windows("x").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
             return h != INVALID_HANDLE_VALUE && CloseHandle(h);
         },
         noNewFile},
        {"_wfsopen", WINPLAT_FILE_OPEN, ERROR_ACCESS_DENIED,
         [](ScratchFolder& f, HANDLE) {
             errno = 0;
             // Mode "wb" would empty the file on success. Finding "old" in it afterwards shows the
             // open was refused before any truncation. The C call must report through errno as
             // well as through the last error.
             FILE* stream = _wfsopen(f.Wide("db").c_str(), L"wb", _SH_DENYNO);
             EXPECT_EQ(errno, EACCES);
             return stream != nullptr && fclose(stream) == 0;
         },
         [](ScratchFolder& f, HANDLE) { EXPECT_EQ(ReadText(f.Posix("db")), "old"); }},
        {"ReadFile", WINPLAT_FILE_READ, ERROR_GEN_FAILURE,
         [](ScratchFolder& f, HANDLE) {
             HANDLE h = CreateFileW(f.Wide("db").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    0, nullptr);
             char buffer[8];
             // 99 is a value the call could not produce here, so the 0 expected below must have
             // been stored by the failed read.
             DWORD read = 99;
             const bool ok = ReadFile(h, buffer, sizeof buffer, &read, nullptr);
             // Saved here and put back before returning, because the second read and the close may
             // change the last error that the loop checks.
             const DWORD error = GetLastError();
             EXPECT_EQ(read, 0u);
             // The failed read consumed nothing.
             EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
             // All 3 bytes of "old" arrive, so the file position was still 0. This second read is
             // also why the loop expects a count of 2 for reads.
             EXPECT_EQ(read, 3u);
             CloseHandle(h);
             SetLastError(error);
             return ok;
         },
         [](ScratchFolder&, HANDLE) {}},
        {"WriteFile", WINPLAT_FILE_WRITE, ERROR_ACCESS_DENIED,
         [](ScratchFolder&, HANDLE file) {
             DWORD written = 99;
             const bool ok = WriteFile(file, "abcdefgh", 8, &written, nullptr);
             EXPECT_EQ(written, 0u);
             return ok;
         },
         [](ScratchFolder& f, HANDLE) { EXPECT_EQ(ReadText(f.Posix("new")), ""); }},
        {"WriteFile on a disk that fills part way", WINPLAT_FILE_WRITE, ERROR_DISK_FULL,
         [](ScratchFolder&, HANDLE file) {
             DWORD written = 99;
             const bool ok = WriteFile(file, "abcdefgh", 8, &written, nullptr);
             // ERROR_DISK_FULL is the one write error here that lets part of the data through: of
             // 8 bytes the first 4, "abcd", reach the file and are reported, although the call
             // returns FALSE. The row above has the same write with another error and stores
             // nothing.
             EXPECT_EQ(written, 4u);
             return ok;
         },
         [](ScratchFolder& f, HANDLE) { EXPECT_EQ(ReadText(f.Posix("new")), "abcd"); }},
        {"FlushFileBuffers", WINPLAT_FILE_FLUSH, 1117 /* I/O device error */,
         [](ScratchFolder&, HANDLE file) { return FlushFileBuffers(file) != FALSE; },
         [](ScratchFolder&, HANDLE) {}},
        {"CloseHandle", WINPLAT_FILE_CLOSE, ERROR_DISK_FULL,
         [](ScratchFolder&, HANDLE file) { return CloseHandle(file) != FALSE; },
         [](ScratchFolder&, HANDLE file) {
             // Closed all the same.
             EXPECT_FALSE(CloseHandle(file));
             // A failed close still gives up the handle, so a caller must not retry it. The loop's
             // expected count of 1 also shows that this second close, on a dead handle, is not
             // counted.
             EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
         }},
        {"MoveFileExW", WINPLAT_FILE_RENAME, ERROR_ACCESS_DENIED,
         [](ScratchFolder& f, HANDLE) {
             return MoveFileExW(f.Wide("db").c_str(), f.Wide("moved").c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
         },
         [](ScratchFolder& f, HANDLE) {
             EXPECT_EQ(ReadText(f.Posix("db")), "old");
             EXPECT_FALSE(Exists(f.Posix("moved")));
         }},
        {"DeleteFileW", WINPLAT_FILE_DELETE, ERROR_SHARING_VIOLATION,
         [](ScratchFolder& f, HANDLE) { return DeleteFileW(f.Wide("db").c_str()) != FALSE; },
         [](ScratchFolder& f, HANDLE) { EXPECT_EQ(ReadText(f.Posix("db")), "old"); }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        WriteText(scratch.Posix("db"), "old");
        // Opened before the clear below, which resets the counts, so this setup call does not add
        // to the count of 1 expected from the open rows.
        HANDLE file = CreateFileW(scratch.Wide("new").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        WinplatClearFileFaults();
        WinplatSetFileFaultScope(scratch.Posix("").c_str());
        // The 1 means the next call of this kind inside the scope.
        WinplatFailFileCall(c.kind, 1, c.error);

        // A marker that differs from each error in the table, so a call that fails without setting
        // the last error is noticed.
        SetLastError(0x5A5A);
        EXPECT_FALSE(c.call(scratch, file));
        EXPECT_EQ(GetLastError(), c.error);
        c.after(scratch, file);
        EXPECT_EQ(WinplatFileCallCount(c.kind), c.kind == WINPLAT_FILE_READ ? 2u : 1u);
        CloseHandle(file);  // refused when the case closed it already
    }
}

TEST_F(FileFaults, TheNthCallFailsOnceAndEveryCallCounts) {
    WriteText(folder.Posix("db"), "old");
    // Armed before the opens and still waiting after them: each kind keeps its own count, so opens
    // and closes do not bring this fault nearer.
    WinplatFailFileCall(WINPLAT_FILE_DELETE, 3, ERROR_ACCESS_DENIED);
    WinplatFailFileCall(WINPLAT_FILE_OPEN, 2, ERROR_FILE_NOT_FOUND);
    bool opened[4] = {};
    for (bool& result : opened) {
        HANDLE h = Open("db", OPEN_EXISTING, GENERIC_READ);
        result = h != INVALID_HANDLE_VALUE;
        CloseHandle(h);
    }
    EXPECT_TRUE(opened[0]);
    EXPECT_FALSE(opened[1]);
    EXPECT_TRUE(opened[2]);
    EXPECT_TRUE(opened[3]);
    // The second open failed but still took a place in the count: three successes and one failure
    // make 4.
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_OPEN), 4u);
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_CLOSE), 3u);  // the failed open gave no handle
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_DELETE), 0u);

    // Counting starts where the count stands when the fault is armed.
    EXPECT_FALSE(DeleteFileW(folder.Wide("missing1").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileW(folder.Wide("missing2").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The two deletes of missing files failed by themselves yet took places 1 and 2, so this is
    // the third and gets the armed error. The next one is the fourth; the fault is spent and "db"
    // really goes.
    EXPECT_FALSE(DeleteFileW(folder.Wide("db").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileW(folder.Wide("db").c_str()));
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_DELETE), 4u);
}

TEST_F(FileFaults, OnlyCallsInTheScopeCountAndFail) {
    ScratchFolder other;
    WriteText(other.Posix("log"), "x");
    // For a scope of "/tmp/ab/" this gives "/tmp/abx": it shares the text up to the slash, so a
    // prefix match that ignored the slash would wrongly count it.
    WriteText(folder.Posix("db"), "old");
    // A sibling whose name starts like the scope's is outside it.
    const std::string sibling = folder.Posix("").substr(0, folder.Posix("").size() - 1) + "x";
    WinplatFailFileCall(WINPLAT_FILE_OPEN, 1, ERROR_ACCESS_DENIED);

    HANDLE outside = CreateFileA(other.Windows("log").c_str(), GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(outside, INVALID_HANDLE_VALUE);
    HANDLE beside = CreateFileA(sibling.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(beside, INVALID_HANDLE_VALUE);
    // Neither open used up the fault, which stays armed for the first open inside the scope
    // further down.
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_OPEN), 0u);
    // Handle calls follow the handle's path.
    EXPECT_TRUE(WriteFile(outside, "y", 1, nullptr, nullptr));
    EXPECT_TRUE(CloseHandle(outside));
    EXPECT_TRUE(CloseHandle(beside));
    // The sibling lies beside both scratch folders, so neither destructor would delete it.
    remove(sibling.c_str());
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_WRITE), 0u);
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_CLOSE), 0u);

    EXPECT_EQ(Open("db", OPEN_EXISTING, GENERIC_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A rename in either direction across the scope's edge is in it.
    WinplatFailFileCall(WINPLAT_FILE_RENAME, 1, ERROR_ACCESS_DENIED);
    // Only the destination is in the scope, yet this is rename 1 and fails. The next has only its
    // source in the scope, counts as rename 2 and succeeds because the fault has fired.
    EXPECT_FALSE(MoveFileExW(other.Wide("log").c_str(), folder.Wide("log").c_str(), 0));
    EXPECT_TRUE(MoveFileExW(folder.Wide("db").c_str(), other.Wide("db").c_str(), 0));
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_RENAME), 2u);

    // Without a scope every file call counts.
    WinplatClearFileFaults();
    // Clearing set the open count back to 0, so the single open that follows, in a folder that was
    // out of scope before, must bring it to exactly 1.
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_OPEN), 0u);
    HANDLE anywhere = CreateFileA(other.Windows("log").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(anywhere, INVALID_HANDLE_VALUE);
    CloseHandle(anywhere);
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_OPEN), 1u);
}

TEST_F(FileFaults, ClearingDisarmsEveryFault) {
    WriteText(folder.Posix("db"), "old");
    WinplatFailFileCall(WINPLAT_FILE_OPEN, 1, ERROR_ACCESS_DENIED);
    WinplatFailFileCall(WINPLAT_FILE_OPEN, 0, ERROR_ACCESS_DENIED);  // no call is the 0th
    WinplatClearFileFaults();
    // This would be open number 1, the very call the first fault was armed for, so it succeeds
    // only if clearing removed that fault.
    HANDLE h = Open("db", OPEN_EXISTING, GENERIC_READ);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

}  // namespace
