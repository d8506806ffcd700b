#include "database_check.h"

#include "log_folder.h"

namespace {

constexpr const char* kAdapter = "storage";

std::wstring MakeScratchFolder() {
    wchar_t temp[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small, so
    // MAX_PATH or more means no usable path.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    const std::wstring folder =
        std::wstring(temp) + L"qor-smoke-" + std::to_wstring(GetCurrentProcessId());
    // Fails when the folder already exists, so the first CreateDatabase does not meet a file left
    // by an earlier run.
    if (CreateDirectoryW(folder.c_str(), nullptr) == FALSE) {
        return {};
    }
    return folder;
}

// The path as the log's "%S" writes it: in the process's code page.
std::string InCodePage(const std::wstring& text) {
    // The -1 makes the size count the terminator: a four-letter ASCII text gives 5, and the last
    // resize brings it back to 4.
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(size) - 1);
    return narrow;
}

}  // namespace

void CheckCreateDatabase(SmokeTally& tally, const WINBIO_STORAGE_INTERFACE& table,
                         WINBIO_PIPELINE& pipeline, const std::wstring& logFolder) {
    const std::wstring folder = MakeScratchFolder();
    if (!tally.Expect(!folder.empty(), kAdapter, "a scratch folder for the database")) {
        return;
    }
    const std::wstring path = folder + L"\\units.dat";
    WINBIO_UUID databaseId{0x1d2c3b4a, 0x5e6f, 0x4a7b, {0x8c, 0x9d, 0xae, 0xbf, 1, 2, 3, 4}};
    WINBIO_UUID format{};
    // The unit's driver answers every request "not supported": the chip's
    // template table cannot be read, so templates of this host a new database
    // would leave without records may be on the chip, and nothing is created.
    tally.ExpectHr(table.CreateDatabase(&pipeline, &databaseId, WINBIO_TYPE_FINGERPRINT, &format,
                                        path.c_str(), L"", 0, 0),
                   WINBIO_E_DEVICE_FAILURE, kAdapter,
                   "CreateDatabase where the chip's template table cannot be read");
    tally.Expect(GetFileAttributesW((path + L".tmp").c_str()) == INVALID_FILE_ATTRIBUTES, kAdapter,
                 "no temporary file is left beside it");

    std::string log;
    tally.Expect(ReadAdapterLog(logFolder, L"Storage", log) &&
                     log.find("FilePath: " + InCodePage(path) + "\n") != std::string::npos,
                 kAdapter, "the log names the database path (wide text in a narrow line)");

    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}
