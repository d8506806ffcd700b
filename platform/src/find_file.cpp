// FindFirstFileA, FindNextFileA and FindClose on opendir(3): a find handle
// walks one folder, handing out the entries whose names match the pattern as
// Windows matches them (any case). A link is reported as a reparse point, as a
// symbolic link is on Windows, never as what it points to.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "call_guard.h"
#include "handle_table.h"
#include "paths.h"
#include "win32_folder.h"

using namespace winplat;

namespace {

// Seconds between 1601-01-01 and 1970-01-01, the two clocks' starts.
constexpr uint64_t kUnixEpochInFileTimeSeconds = 11644473600ull;

// FILETIME counts 100-nanosecond ticks, low half first. One second and 500 ns after the Unix epoch
// gives (1 + 11644473600) * 10000000 + 5 = 116444736010000005. A time before 1970 has a negative
// tv_sec; the unsigned sum wraps back to the right value, so -1 becomes 11644473599 seconds.
FILETIME FileTimeOf(const struct timespec& time) {
    const uint64_t ticks =
        (static_cast<uint64_t>(time.tv_sec) + kUnixEpochInFileTimeSeconds) * 10000000ull +
        static_cast<uint64_t>(time.tv_nsec) / 100;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Owns the directory stream from construction on. The stream's read position is the only state of
// the search, so each match is handed out once and there is no way back.
class FindObject : public HandleObject {
  public:
    static constexpr HandleKind kKind = HandleKind::Find;

    FindObject(DIR* folder, std::string folderPath, std::string pattern)
        : HandleObject(kKind),
          m_folder(folder),
          m_folderPath(std::move(folderPath)),
          m_pattern(std::move(pattern)) {}
    // Runs when the last reference goes, so a Next still running on another thread keeps the
    // stream open after FindClose.
    ~FindObject() override { ::closedir(m_folder); }

    // The next matching entry into `data`; false when there is none.
    bool Next(WIN32_FIND_DATAA& data) {
        // Held until the entry is described: readdir moves the shared position, and the entry it
        // returns may be overwritten by the next call on the same stream.
        std::lock_guard lock(m_mutex);
        while (const dirent* entry = ::readdir(m_folder)) {
            // Without FNM_PERIOD a "*" also matches names that start with a dot, "." and ".."
            // included. A name that would not fit with its terminating zero is skipped rather than
            // cut short, since a cut name would not open the file.
            if (::fnmatch(m_pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0 ||
                std::strlen(entry->d_name) >= sizeof data.cFileName) {
                continue;
            }
            struct stat status {};
            // lstat also succeeds on a link whose target is missing, so such a link is still
            // listed.
            if (::lstat((m_folderPath + "/" + entry->d_name).c_str(), &status) != 0) {
                continue;  // gone meanwhile
            }
            Describe(entry->d_name, status, data);
            return true;
        }
        return false;
    }

  private:
    static void Describe(const char* name, const struct stat& status, WIN32_FIND_DATAA& data) {
        // The zeroing also terminates cFileName, because the strncpy below leaves its last byte
        // alone.
        std::memset(&data, 0, sizeof data);
        DWORD attributes = 0;
        if (S_ISDIR(status.st_mode)) {
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
        }
        if (S_ISLNK(status.st_mode)) {
            attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        }
        if (IsReadOnly(status)) {
            attributes |= FILE_ATTRIBUTE_READONLY;
        }
        data.dwFileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_ARCHIVE;
        // POSIX stat has no creation time, so the inode change time is reported in its place.
        data.ftCreationTime = FileTimeOf(status.st_ctim);
        data.ftLastAccessTime = FileTimeOf(status.st_atim);
        data.ftLastWriteTime = FileTimeOf(status.st_mtim);
        // Only regular files report a size. One of 5 GiB (5368709120 bytes) gives high 1 and low
        // 1073741824.
        const uint64_t size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size);
        std::strncpy(data.cFileName, name, sizeof data.cFileName - 1);
    }

    std::mutex m_mutex;
    DIR* const m_folder;
    const std::string m_folderPath;
    const std::string m_pattern;
};

}  // namespace

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    return GuardedCall<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        const std::optional<std::string> path = PosixPath(lpFileName);
        if (!path) {
            return INVALID_HANDLE_VALUE;
        }
        if (lpFindFileData == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        const size_t slash = path->rfind('/');
        const std::string folderPath = slash == std::string::npos ? std::string(".")
                                       : slash == 0               ? std::string("/")
                                                                  : path->substr(0, slash);
        std::string pattern = slash == std::string::npos ? *path : path->substr(slash + 1);
        DIR* folder = ::opendir(folderPath.c_str());
        if (folder == nullptr) {
            // A path that runs through a plain file is reported like a missing folder. The added
            // "/x" makes the folder the parent part of the path passed on, not its last name.
            SetLastErrorForPath(errno == ENOTDIR ? ENOENT : errno, folderPath + "/x");
            return INVALID_HANDLE_VALUE;
        }
        auto find = std::make_shared<FindObject>(folder, std::move(folderPath), std::move(pattern));
        // The first match is fetched before a handle exists, so a search that finds nothing leaves
        // none to close; dropping the object closes the stream.
        if (!find->Next(*lpFindFileData)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return InsertHandle(std::move(find));
    });
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        const auto find = LookupHandleAs<FindObject>(hFindFile);
        if (!find) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (lpFindFileData == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The caller's data is written only for a match, so at the end it still holds the previous
        // entry.
        if (!find->Next(*lpFindFileData)) {
            SetLastError(ERROR_NO_MORE_FILES);
            return FALSE;
        }
        return TRUE;
    });
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        // The kind is checked first, so a handle of another kind is refused and stays open. If two
        // threads close the same search, RemoveHandle returns null to the later one, which then
        // fails as well.
        if (!LookupHandleAs<FindObject>(hFindFile) || !RemoveHandle(hFindFile)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        return TRUE;
    });
}
