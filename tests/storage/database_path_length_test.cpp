// A database path whose save names would be too long for Windows: without the
// long-path form a path of MAX_PATH characters or more cannot be opened, and
// each save writes a temporary file whose name is the path and a suffix. Such
// a database would open and then fail every save, so it is refused where it is
// created and opened, before anything is written or deleted on the chip.
#include <filesystem>
#include <fstream>
#include <string>

#include "chip_journal.h"
#include "foundation/crash_safe_file.h"
#include "foundation/ioctl_codes.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

class DatabasePathLength : public StorageFixture {
  protected:
    // A database path of `length` characters in the test's folder.
    std::wstring PathOfLength(size_t length) const {
        std::wstring path = folder.wstring();
        while (path.size() + 1 + 100 + 1 + 20 < length) {
            path += L"/" + std::wstring(100, L'd');
            std::filesystem::create_directories(path);
        }
        path += L"/";
        return path + std::wstring(length - path.size(), L'f');
    }
    HRESULT CreateAt(const std::wstring& path) {
        WINBIO_UUID id = kDatabaseId;
        WINBIO_UUID format = kFormat;
        return storage->CreateDatabase(&pipeline, &id, WINBIO_TYPE_FINGERPRINT, &format,
                                       path.c_str(), L"", 0, 0);
    }
    HRESULT OpenAt(const std::wstring& path) {
        WINBIO_UUID id = kDatabaseId;
        return storage->OpenDatabase(&pipeline, &id, path.c_str(), L"");
    }
};

TEST_F(DatabasePathLength, APathWhoseSaveNamesWouldNotFitIsRefused) {
    ASSERT_EQ(Attach(), S_OK);
    sim->SeedTemplate(1, ChipTemplate(SidIdentity(28, 0x10), 1));
    const size_t longest = MAX_PATH - 1 - CrashSafeTemporarySuffixLength();

    const std::wstring tooLong = PathOfLength(longest + 1);
    sim->ClearJournal();
    EXPECT_EQ(CreateAt(tooLong), WINBIO_E_DATABASE_CANT_CREATE);
    EXPECT_FALSE(std::filesystem::exists(tooLong));
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_DELETERECORD), 0u);
    EXPECT_TRUE(log.Has(
        "StorageAdapterCreateDatabase",
        "FilePath too long for its saves: " + std::to_string(longest + 1) + " characters."));
    // A file put there by other means is not opened either: no save could follow.
    { std::ofstream(std::filesystem::path(tooLong), std::ios::binary) << std::string(1240, '\0'); }
    EXPECT_EQ(OpenAt(tooLong), WINBIO_E_DATABASE_CANT_OPEN);
    EXPECT_TRUE(Context()->m_FilePath.empty());
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_GETFWTEMPLATE), 0u);

    // The longest path that fits is a database like any other.
    const std::wstring fits = PathOfLength(longest);
    EXPECT_EQ(CreateAt(fits), S_OK);
    EXPECT_EQ(OpenAt(fits), S_OK);
    EXPECT_EQ(AddRecord(SidIdentity(28, 0x20), 2), S_OK);
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(fits)), 1240u);
    // Nothing beside it but the refused path's file.
    size_t files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(fits).parent_path())) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 2u);
}

}  // namespace
}  // namespace storagetest
