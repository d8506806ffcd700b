// Share modes and delete-pending files between the handles open on a file:
// CreateFileW, _wfsopen, DeleteFileW, MoveFileExW and the attribute calls.
#include <gtest/gtest.h>

#include <unistd.h>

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

constexpr DWORD kShareNone = 0;
constexpr DWORD kShareRead = FILE_SHARE_READ;
constexpr DWORD kShareWrite = FILE_SHARE_WRITE;
// Leaves out delete, so a handle opened with it still blocks deletes, renames and opens for
// DELETE; kShareAll lets them through.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kWrite = GENERIC_WRITE;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// Every test gets a new fixture and with it a folder of its own, where "db" holds "old". The
// members are public because the tables of attempts below reach them through a ShareModes
// reference, which protected members would not allow.
class ShareModes : public ::testing::Test {
  public:
    void SetUp() override { WriteText(folder.Posix("db"), "old"); }

    // The caller owns the handle and has to close it; Opens is the variant that only asks.
    HANDLE Open(const std::string& name, DWORD access, DWORD share,
                DWORD disposition = OPEN_EXISTING) {
        return CreateFileW(folder.Wide(name).c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Whether an open succeeds, closing what it opened; the last error is kept.
    bool Opens(const std::string& name, DWORD access, DWORD share,
               DWORD disposition = OPEN_EXISTING) {
        // Cleared first, so that after a refusal the last error is the one this open has set.
        SetLastError(0);
        HANDLE file = Open(name, access, share, disposition);
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(file);
        // A successful open can set a last error too, as OPEN_ALWAYS and CREATE_ALWAYS do with
        // ERROR_ALREADY_EXISTS for a file that was there. Clearing it here lets callers expect 0
        // after every success.
        SetLastError(0);
        return true;
    }
    BOOL Delete(const std::string& name) { return DeleteFileW(folder.Wide(name).c_str()); }
    BOOL Move(const std::string& from, const std::string& to, DWORD flags) {
        return MoveFileExW(folder.Wide(from).c_str(), folder.Wide(to).c_str(), flags);
    }

    ScratchFolder folder;
};

// Both directions are checked: the new open's access against the open
// handle's share mode, and the new open's share mode against its access.
TEST_F(ShareModes, AnOpenMustShareWhatTheOthersDoAndDoOnlyWhatTheyShare) {
    // The held handle is opened first, with heldAccess and heldShare; then access and share
    // describe the second open, and `opens` says whether it gets in.
    struct Case {
        const char* name;
        DWORD heldAccess, heldShare, access, share;
        bool opens;
    };
    // Take the reader that does not share the writer's writing: the held handle shares reading, so
    // the new access passes, but the new share mode covers only reading while the held handle
    // writes, so the open fails. Sharing reading and writing instead, as in the next row, lets it
    // in.
    const Case cases[] = {
        {"readers sharing reading", kRead, kShareRead, kRead, kShareRead, true},
        {"writer where only reading is shared", kRead, kShareRead, kWrite, kShareReadWrite, false},
        {"reader that does not share reading", kRead, kShareRead, kRead, kShareNone, false},
        {"reader that does not share the writer's writing", kWrite, kShareRead, kRead, kShareRead,
         false},
        {"reader sharing the writer's writing", kWrite, kShareRead, kRead, kShareReadWrite, true},
        {"writers sharing writing", kWrite, kShareWrite, kWrite, kShareWrite, true},
        {"held without sharing", kReadWrite, kShareNone, kRead, kShareAll, false},
        {"delete access where delete is not shared", kRead, kShareReadWrite, DELETE, kShareAll,
         false},
        {"delete access where delete is shared", kRead, kShareAll, DELETE, kShareAll, true},
        {"reader that does not share the deleter's delete", DELETE, kShareAll, kRead,
         kShareReadWrite, false},
        // The specific rights count as the generic ones do, GENERIC_ALL as all three.
        {"FILE_WRITE_DATA where only reading is shared", kRead, kShareRead, FILE_WRITE_DATA,
         kShareReadWrite, false},
        {"FILE_APPEND_DATA where only reading is shared", kRead, kShareRead, FILE_APPEND_DATA,
         kShareReadWrite, false},
        {"FILE_READ_DATA that does not share reading", kRead, kShareRead, FILE_READ_DATA,
         kShareNone, false},
        {"reader beside a FILE_WRITE_DATA holder sharing reading", FILE_WRITE_DATA, kShareRead,
         kRead, kShareRead, false},
        {"GENERIC_ALL where delete is not shared", kRead, kShareReadWrite, GENERIC_ALL, kShareAll,
         false},
        {"reader that does not share a GENERIC_ALL holder's writing", GENERIC_ALL, kShareAll, kRead,
         kShareRead, false},
        {"GENERIC_ALL where everything is shared", kReadWrite, kShareAll, GENERIC_ALL, kShareAll,
         true},
        // Neither checked nor counted: an open that touches no data.
        {"open for no data beside an exclusive one", kReadWrite, kShareNone, 0, kShareNone, true},
        {"exclusive open beside one for no data", 0, kShareNone, kReadWrite, kShareNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE held = Open("db", c.heldAccess, c.heldShare);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(Opens("db", c.access, c.share), c.opens);
        EXPECT_EQ(GetLastError(), c.opens ? DWORD{0} : DWORD{ERROR_SHARING_VIOLATION});
        ASSERT_TRUE(CloseHandle(held));
        // The close ends the sharing.
        EXPECT_TRUE(Opens("db", c.access, c.share));
    }
}

// A refused open changes nothing: no truncation, and the file is the same one
// under every name it has.
TEST_F(ShareModes, ARefusedOpenLeavesTheFileAndEveryNameOfItIsTheSameFile) {
    // A hard link gives the file a second name in the folder. Share modes therefore have to be
    // kept per file: if they were kept per path, the opens of "db-link" would get past the handle
    // held on "db".
    ASSERT_EQ(link(folder.Posix("db").c_str(), folder.Posix("db-link").c_str()), 0);
    HANDLE held = Open("db", kRead, kShareRead);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the file if the truncation came before the
    // sharing check. The held handle shares only reading, so the write access is what gets each
    // open refused.
    for (const DWORD disposition :
         {DWORD{CREATE_ALWAYS}, DWORD{TRUNCATE_EXISTING}, DWORD{OPEN_ALWAYS}}) {
        SCOPED_TRACE(disposition);
        EXPECT_FALSE(Opens("db-link", kWrite, kShareAll, disposition));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
        EXPECT_FALSE(Opens("db", kWrite, kShareAll, disposition));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    }
    // Both names lead to this content, so one read covers the attempts made through either of
    // them.
    EXPECT_EQ(ReadText(folder.Posix("db")), "old");
    CloseHandle(held);
}

// A delete opens the file for delete: every handle must share delete. One
// that does makes the delete pending until the last handle closes.
TEST_F(ShareModes, DeleteNeedsEveryHandleToShareDeleteAndWaitsForTheLastClose) {
    struct Case {
        const char* name;
        DWORD heldAccess, heldShare;
        BOOL deletes;
        DWORD error;
    };
    // The last row shares nothing and still does not stop the delete, because a handle opened for
    // no data takes no part in the sharing rules. It does keep the deleted file in place like any
    // other handle.
    const Case cases[] = {
        {"reader sharing reading", kRead, kShareRead, FALSE, ERROR_SHARING_VIOLATION},
        {"writer sharing reading and writing", kWrite, kShareReadWrite, FALSE,
         ERROR_SHARING_VIOLATION},
        {"reader sharing delete", kRead, kShareAll, TRUE, 0},
        {"writer sharing only delete", kWrite, FILE_SHARE_DELETE, TRUE, 0},
        {"open for no data", 0, kShareNone, TRUE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew each round, as the rows that delete leave no file behind.
        WriteText(folder.Posix("db"), "old");
        HANDLE held = Open("db", c.heldAccess, c.heldShare);
        // Asks for no data, so it never affects whether the delete is allowed; it is there to be
        // the last handle. After a successful delete the file must outlive the close of `held` and
        // vanish with the close of this one.
        HANDLE second = Open("db", 0, kShareAll);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        SetLastError(0);
        EXPECT_EQ(Delete("db"), c.deletes);
        EXPECT_EQ(GetLastError(), c.error);
        // Deleted or not, the file is in its folder while a handle is open.
        EXPECT_EQ(ReadText(folder.Posix("db")), "old");
        ASSERT_TRUE(CloseHandle(held));
        EXPECT_TRUE(Exists(folder.Posix("db")));
        ASSERT_TRUE(CloseHandle(second));
        // A refused delete must not take effect later either: the file is still there after both
        // closes.
        EXPECT_EQ(Exists(folder.Posix("db")), !c.deletes);
    }
}

// While a deleted file waits for its last handle, nothing may open, create,
// delete, rename or look at it; its name is free again once it is gone.
TEST_F(ShareModes, ADeletePendingFileRefusesEverythingUntilItIsGone) {
    // Shares everything, so the delete is accepted and then waits for this handle. It can read and
    // write because the pending file is written through it at the end.
    HANDLE held = Open("db", kReadWrite, kShareAll);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Delete("db"));
    // The source for the rename over "db". It has to exist, so that the refusal is about the
    // pending target.
    WriteText(folder.Posix("other"), "other");

    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the fixture as their
        // argument. They return true if the attempt got through.
        bool (*attempt)(ShareModes&);
    };
    const Case cases[] = {
        {"open existing", [](ShareModes& t) { return t.Opens("db", kRead, kShareAll); }},
        {"open for no data", [](ShareModes& t) { return t.Opens("db", 0, kShareAll); }},
        {"open always",
         [](ShareModes& t) { return t.Opens("db", kWrite, kShareAll, OPEN_ALWAYS); }},
        {"create always",
         [](ShareModes& t) { return t.Opens("db", kWrite, kShareAll, CREATE_ALWAYS); }},
        {"create new", [](ShareModes& t) { return t.Opens("db", kWrite, kShareAll, CREATE_NEW); }},
        {"delete again", [](ShareModes& t) { return t.Delete("db") != FALSE; }},
        {"rename it", [](ShareModes& t) { return t.Move("db", "moved", 0) != FALSE; }},
        {"rename over it",
         [](ShareModes& t) { return t.Move("other", "db", MOVEFILE_REPLACE_EXISTING) != FALSE; }},
        {"attributes",
         [](ShareModes& t) {
             return GetFileAttributesW(t.folder.Wide("db").c_str()) != INVALID_FILE_ATTRIBUTES;
         }},
        {"set attributes",
         [](ShareModes& t) {
             return SetFileAttributesW(t.folder.Wide("db").c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
         }},
        {"_wfsopen",
         [](ShareModes& t) {
             FILE* stream = _wfsopen(t.folder.Wide("db").c_str(), L"rb", _SH_DENYNO);
             const bool opened = stream != nullptr;
             // Checked before fclose, which may change errno.
             EXPECT_EQ(errno, EACCES);
             if (opened) {
                 std::fclose(stream);
             }
             return opened;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_FALSE(c.attempt(*this));
        // The held handle shares everything and the opens share everything back, so the share
        // modes alone would let them in. The pending delete is what refuses them, and it answers
        // ERROR_ACCESS_DENIED, not ERROR_SHARING_VIOLATION.
        EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
        EXPECT_TRUE(Exists(folder.Posix("db")));
    }
    // The refused rename over "db" must leave its source untouched, and the refused rename of "db"
    // must not have made a new name.
    EXPECT_EQ(ReadText(folder.Posix("other")), "other");
    EXPECT_FALSE(Exists(folder.Posix("moved")));

    // The handle still works on the pending file.
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(held, "new", 3, &written, nullptr));
    ASSERT_TRUE(CloseHandle(held));
    EXPECT_FALSE(Exists(folder.Posix("db")));
    // CREATE_NEW fails if the name exists in the folder, so this success shows that the last close
    // has freed it.
    EXPECT_TRUE(Opens("db", kWrite, kShareNone, CREATE_NEW));
}

// A rename opens its source for delete, and never replaces an open target,
// whatever the target's handles share.
TEST_F(ShareModes, RenameNeedsItsSourceSharedForDeleteAndItsTargetClosed) {
    // `held` names the file that is kept open during the rename, either the source "src" or the
    // target "db".
    struct Case {
        const char* name;
        const char* held;
        DWORD heldShare;
        DWORD flags;
        DWORD error;  // 0: the rename takes place
    };
    // The error tells which side refused: a source not shared for delete gives
    // ERROR_SHARING_VIOLATION, an open target that was to be replaced ERROR_ACCESS_DENIED, and an
    // existing target without the replace flag ERROR_ALREADY_EXISTS. In the first row "db" exists
    // and may not be replaced, yet the sharing violation is expected, so the source is checked
    // before the target.
    const Case cases[] = {
        {"source shared for reading", "src", kShareReadWrite, 0, ERROR_SHARING_VIOLATION},
        {"source shared for delete", "src", kShareAll, 0, 0},
        {"replaced source shared for reading", "src", kShareRead, MOVEFILE_REPLACE_EXISTING,
         ERROR_SHARING_VIOLATION},
        {"target shared for reading", "db", kShareRead, MOVEFILE_REPLACE_EXISTING,
         ERROR_ACCESS_DENIED},
        {"target shared for delete", "db", kShareAll, MOVEFILE_REPLACE_EXISTING,
         ERROR_ACCESS_DENIED},
        {"target not to be replaced", "db", kShareAll, 0, ERROR_ALREADY_EXISTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are restored every round, since a rename that succeeds takes "src" away.
        WriteText(folder.Posix("src"), "new");
        WriteText(folder.Posix("db"), "old");
        // Without the replace flag a rename can succeed only onto a free name. So the one row with
        // no flags and no error moves to "fresh", and all others aim at "db".
        const std::string target = c.flags == 0 && c.error == 0 ? "fresh" : "db";
        HANDLE held = Open(c.held, kRead, c.heldShare);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        SetLastError(0);
        EXPECT_EQ(Move("src", target, c.flags), c.error == 0 ? TRUE : FALSE);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.error == 0) {
            EXPECT_FALSE(Exists(folder.Posix("src")));
            EXPECT_EQ(ReadText(folder.Posix(target)), "new");
            // The handle follows its file to the new name.
            char text[4] = {};
            DWORD read = 0;
            // Three bytes go into a zeroed buffer of four, which leaves the terminator that
            // EXPECT_STREQ needs.
            EXPECT_TRUE(ReadFile(held, text, 3, &read, nullptr));
            EXPECT_STREQ(text, "new");
        } else {
            // A refused rename is all or nothing: neither the source nor the target may have
            // changed.
            EXPECT_EQ(ReadText(folder.Posix("src")), "new");
            EXPECT_EQ(ReadText(folder.Posix("db")), "old");
        }
        ASSERT_TRUE(CloseHandle(held));
        // Frees the name for later rounds. In the rows that never made "fresh" this fails, and the
        // result is ignored.
        std::remove(folder.Posix("fresh").c_str());
    }
}

// The runtime's sharing flags are share modes without delete; "r" and every
// '+' mode read, "w", "a" and every '+' mode write.
TEST_F(ShareModes, WfsopenSharesAsItsFlagSaysAndCountsUntilFclose) {
    // The stream is opened first, with mode and shflag; access and share belong to the CreateFileW
    // open tried beside it.
    struct Case {
        const char* name;
        const wchar_t* mode;
        int shflag;
        DWORD access, share;
        bool opens;
    };
    // Both directions count here as well. An "ab" stream only writes, so a writer that shares
    // nothing but writing fits beside it; an "rb" stream reads, so the same writer is refused.
    // _SH_DENYNO still withholds delete, which is why the deleter fails although it shares
    // everything itself.
    const Case cases[] = {
        {"deny none, a writer", L"rb", _SH_DENYNO, kWrite, kShareReadWrite, true},
        {"deny none, a deleter", L"rb", _SH_DENYNO, DELETE, kShareAll, false},
        {"deny write, a reader", L"rb", _SH_DENYWR, kRead, kShareReadWrite, true},
        {"deny write, a writer", L"rb", _SH_DENYWR, kWrite, kShareReadWrite, false},
        {"deny read, a reader", L"rb", _SH_DENYRD, kRead, kShareReadWrite, false},
        {"deny read, a writer", L"rb", _SH_DENYRD, kWrite, kShareReadWrite, true},
        {"deny both, a reader", L"rb", _SH_DENYRW, kRead, kShareReadWrite, false},
        {"writing stream, a reader not sharing writing", L"wb", _SH_DENYNO, kRead, kShareRead,
         false},
        {"writing stream, a reader sharing writing", L"wb", _SH_DENYNO, kRead, kShareReadWrite,
         true},
        {"appending stream, a writer not sharing reading", L"ab", _SH_DENYNO, kWrite,
         FILE_SHARE_WRITE, true},
        {"reading stream, a writer not sharing reading", L"rb", _SH_DENYNO, kWrite,
         FILE_SHARE_WRITE, false},
        {"update stream, a reader not sharing writing", L"r+b", _SH_DENYNO, kRead, kShareRead,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "wb" row empties "db", so this loop checks only whether opens succeed and never the
        // content.
        FILE* stream = _wfsopen(folder.Wide("db").c_str(), c.mode, c.shflag);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(Opens("db", c.access, c.share), c.opens);
        EXPECT_EQ(GetLastError(), c.opens ? DWORD{0} : DWORD{ERROR_SHARING_VIOLATION});
        ASSERT_EQ(std::fclose(stream), 0);
        // fclose must give up the stream's share mode along with the file, or this open would
        // still be refused in the rows that expect a refusal above.
        EXPECT_TRUE(Opens("db", c.access, c.share));
    }
    // The stream still reads, writes and seeks.
    FILE* stream = _wfsopen(folder.Wide("db").c_str(), L"w+b", _SH_DENYWR);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fputs("record", stream), 1);
    // C requires a seek or a flush between writing to an update stream and reading from it. Offset
    // 2 skips "re", so the next four bytes of "record" are "cord".
    ASSERT_EQ(std::fseek(stream, 2, SEEK_SET), 0);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, 4, stream), 4u);
    EXPECT_STREQ(text, "cord");
    std::fclose(stream);
    // Read only after fclose, which writes out whatever the stream still buffers.
    EXPECT_EQ(ReadText(folder.Posix("db")), "record");
}

TEST_F(ShareModes, WfsopenIsRefusedByTheOpenHandlesAndRefusesUnknownFlags) {
    // Shares writing but not reading, so every stream that reads is refused, whatever its own flag
    // shares.
    HANDLE held = Open("db", kWrite, kShareWrite);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    errno = 0;
    EXPECT_EQ(_wfsopen(folder.Wide("db").c_str(), L"rb", _SH_DENYNO), nullptr);
    // The runtime call reports the refusal twice, as EACCES in errno and as the sharing violation
    // in the last error; callers may look at either.
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    // Truncation only after the check: the file is untouched.
    EXPECT_EQ(_wfsopen(folder.Wide("db").c_str(), L"w+b", _SH_DENYNO), nullptr);
    // The '+' matters in the open above: it adds reading, which the held handle does not share. A
    // plain "wb" would be let in and would empty the file.
    EXPECT_EQ(ReadText(folder.Posix("db")), "old");
    CloseHandle(held);

    // The held handle is closed by now and "db" is free to open, so only the flag can be the
    // reason for the refusal. A bad flag gives EINVAL, which sets it apart from the EACCES of a
    // sharing conflict.
    for (const int shflag : {0, 0x50, 0x80}) {
        SCOPED_TRACE(shflag);
        errno = 0;
        EXPECT_EQ(_wfsopen(folder.Wide("db").c_str(), L"rb", shflag), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
}

}  // namespace
