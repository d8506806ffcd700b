/*
 * Checks CreateDatabase against a real file: the first call must leave a zeroed file of the
 * default size and no temporary beside it, a second call on the same path must be refused, and the
 * adapter's log must name that path. The work happens in a scratch folder named after the process.
 * Outcomes go to the tally, and only a missing scratch folder ends the check early.
 */
#include "database_check.h"

#include <algorithm>
#include <vector>

#include "log_folder.h"

namespace {

constexpr const char* kAdapter = "storage";
// Ten template slots (the default without a chip) of 124 bytes each.
constexpr DWORD kDefaultDatabaseSize = 10 * 124;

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

// The file's bytes, or nothing when it cannot be read whole.
bool ReadWholeFile(const std::wstring& path, std::vector<unsigned char>& bytes) {
    bytes.clear();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    unsigned char chunk[4096];
    DWORD read = 0;
    bool ok = true;
    // A successful read of 0 bytes is the end of the file: 1240 bytes take one read with data and
    // one empty one. After a failed read `bytes` may hold a part, so callers must look at the
    // result first.
    while ((ok = ReadFile(file, chunk, sizeof chunk, &read, nullptr) != FALSE) && read > 0) {
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
    CloseHandle(file);
    return ok;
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
    tally.ExpectHr(table.CreateDatabase(&pipeline, &databaseId, WINBIO_TYPE_FINGERPRINT, &format,
                                        path.c_str(), L"", 0, 0),
                   S_OK, kAdapter, "CreateDatabase without a chip");

    std::vector<unsigned char> bytes;
    // The size test is needed as well, because all_of is true for an empty range.
    tally.Expect(
        ReadWholeFile(path, bytes) && bytes.size() == kDefaultDatabaseSize &&
            std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; }),
        kAdapter, "the database file is 1240 zero bytes");
    tally.Expect(GetFileAttributesW((path + L".tmp").c_str()) == INVALID_FILE_ATTRIBUTES, kAdapter,
                 "no temporary file is left beside it");
    tally.ExpectHr(table.CreateDatabase(&pipeline, &databaseId, WINBIO_TYPE_FINGERPRINT, &format,
                                        path.c_str(), L"", 0, 0),
                   WINBIO_E_DATABASE_ALREADY_EXISTS, kAdapter,
                   "CreateDatabase over an existing file");

    std::string log;
    // The newline in the searched text ties the match to the end of the path, so a longer path
    // would not pass.
    tally.Expect(ReadAdapterLog(logFolder, L"Storage", log) &&
                     log.find("FilePath: " + InCodePage(path) + "\n") != std::string::npos,
                 kAdapter, "the log names the database path (wide text in a narrow line)");

    // The file goes first, as RemoveDirectoryW removes empty folders only.
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}
