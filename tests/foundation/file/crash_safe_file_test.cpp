// The crash-safe save reports success only when its own rename put its content
// in place: two savers of one path never take each other's temporary file, a
// temporary file another party removes makes the save fail with the old
// content kept, and a crash's leftovers are still cleaned up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/crash_safe_file.h"
#include "system_call_hooks.h"

namespace crashsafetest {
namespace {

namespace fs = std::filesystem;

class CrashSafeFile : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("crash-safe-file-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        ASSERT_EQ(Save("old"), ERROR_SUCCESS);
    }
    void TearDown() override {
        Disarm();
        fs::remove_all(m_folder);
    }

    std::wstring Path() const { return (m_folder / "templates.db").wstring(); }
    DWORD Save(const std::string& content) {
        return WriteFileCrashSafely(Path(), content.data(), content.size(), ExistingFile::Replace);
    }
    std::string Content() const {
        std::ifstream in(m_folder / "templates.db", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every file in the folder but the saved one.
    std::vector<std::string> Others() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            if (entry.path().filename() != "templates.db") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    void Leave(const std::wstring& path, const std::string& content) const {
        std::ofstream(fs::path(path), std::ios::binary) << content;
    }

    fs::path m_folder;
};

// Someone removes the temporary file between its flush and its rename: the
// rename fails, so the save has not happened, whatever the names show then.
TEST_F(CrashSafeFile, ATemporaryFileRemovedByAnotherPartyFailsTheSave) {
    AfterNextTemporaryFlush([](const std::string& path) { ::unlink(path.c_str()); });
    EXPECT_EQ(Save("new"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Content(), "old");
    EXPECT_TRUE(Others().empty()) << ::testing::PrintToString(Others());
}

// A rename that happened is a success, as on Windows, where the rename with
// write-through is one step: a failing flush of the folder afterwards (which
// only the stand-in makes) leaves the new content in place, and says so.
TEST_F(CrashSafeFile, AFolderFlushFailingAfterTheRenameLeavesASuccessfulRename) {
    const std::wstring temporary = (m_folder / "renamed.tmp").wstring();
    Leave(temporary, "new");
    FailNextFolderFlush(EIO);
    EXPECT_NE(MoveFileExW(temporary.c_str(), Path().c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH),
              FALSE);
    EXPECT_EQ(Content(), "new");
    EXPECT_TRUE(Others().empty()) << ::testing::PrintToString(Others());
    // And the save through it reports the content it put in place.
    FailNextFolderFlush(EIO);
    EXPECT_EQ(Save("newer"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Content(), "newer");
}

// A second saver of the same path starts and ends while the first is about to
// rename: it writes under a name of its own, and both renames happen, the
// first saver's last.
TEST_F(CrashSafeFile, TwoSaversOfOnePathKeepTheirOwnTemporaryFiles) {
    DWORD second = ERROR_GEN_FAILURE;
    std::string seenBySecond;
    AfterNextTemporaryFlush([&](const std::string&) {
        second = Save("second");
        seenBySecond = Content();
    });
    EXPECT_EQ(Save("first"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(second, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(seenBySecond, "second");
    EXPECT_EQ(Content(), "first");
    EXPECT_TRUE(Others().empty()) << ::testing::PrintToString(Others());
}

// What crashes left under any of the temporary names goes with the next save;
// a temporary file someone holds open (a save under way) stays untouched.
TEST_F(CrashSafeFile, ACrashsLeftoversGoButAHeldTemporaryFileStays) {
    for (const unsigned slot : {0u, 3u, kCrashSafeTemporaryNames - 1}) {
        Leave(CrashSafeTemporaryPath(Path(), slot), "half a database");
    }
    ASSERT_EQ(Others().size(), 3u);
    EXPECT_EQ(Save("new"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Content(), "new");
    EXPECT_TRUE(Others().empty()) << ::testing::PrintToString(Others());

    const std::wstring held = CrashSafeTemporaryPath(Path(), 0);
    HANDLE saver = CreateFileW(held.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(saver, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Save("newer"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Content(), "newer");
    EXPECT_TRUE(fs::exists(fs::path(held)));
    CloseHandle(saver);
    EXPECT_EQ(Save("newest"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(Others().empty()) << ::testing::PrintToString(Others());
}

// Every temporary name held by a save under way: this save cannot start.
TEST_F(CrashSafeFile, EveryTemporaryNameHeldRefusesTheSave) {
    std::vector<HANDLE> savers;
    for (unsigned slot = 0; slot < kCrashSafeTemporaryNames; ++slot) {
        const std::wstring name = CrashSafeTemporaryPath(Path(), slot);
        savers.push_back(CreateFileW(name.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(savers.back(), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(Save("new"), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_EQ(Content(), "old");
    for (const HANDLE saver : savers) {
        CloseHandle(saver);
    }
}

}  // namespace
}  // namespace crashsafetest
