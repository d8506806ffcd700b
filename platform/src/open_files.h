// Share modes and delete-pending files, kept between the handles this process
// has open as Windows keeps them between all handles.
//
// A file is known by its device and inode, so every name of it is the same
// file. Each open states what it will do with the data (read, write, delete)
// and what it lets other handles do (its share mode). An open is refused with
// ERROR_SHARING_VIOLATION when it would do something an open handle does not
// share, or would not share something an open handle does; an open that asks
// for none of the three is neither checked nor counted against later opens.
// DeleteFileW, and MoveFileExW for its source, open the file for delete, so a
// handle without FILE_SHARE_DELETE makes them fail the same way. A rename never
// replaces a file that is open, whatever its handles share: ERROR_ACCESS_DENIED.
//
// A file deleted while handles are open (all of which share delete) stays in
// its folder, "delete pending": every open of it, a CREATE_NEW of its name, a
// second delete, a rename of it and a look at its attributes fail with
// ERROR_ACCESS_DENIED, and the last close removes it.
//
// The checks and the file system call they guard run under one lock, so an
// open, a delete and a rename never interleave. Handles of other processes are
// not seen.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "win32.h"

namespace winplat {

// What an open will do with the file's data.
struct FileAccess {
    bool read = false;
    bool write = false;
    bool remove = false;

    static FileAccess FromDesired(DWORD desiredAccess);
    bool Any() const { return read || write || remove; }
};

// One open's place among the file's handles; given up with Release (the
// handle's close) or when destroyed.
class ShareClaim {
  public:
    ShareClaim() = default;
    ~ShareClaim() { Release(); }
    ShareClaim(ShareClaim&& other) noexcept { *this = std::move(other); }
    ShareClaim& operator=(ShareClaim&& other) noexcept;
    ShareClaim(const ShareClaim&) = delete;
    ShareClaim& operator=(const ShareClaim&) = delete;

    // The last claim of a delete-pending file removes it.
    void Release();

  private:
    friend class OpenFilesLock;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    uint64_t m_id = 0;  // 0: holds nothing
};

// The lock over the open files, held while a call checks and changes them.
class OpenFilesLock {
  public:
    OpenFilesLock();
    OpenFilesLock(const OpenFilesLock&) = delete;
    OpenFilesLock& operator=(const OpenFilesLock&) = delete;

    // ERROR_ACCESS_DENIED when the file is delete pending, else 0.
    DWORD PendingDelete(const struct stat& status) const;
    // The same for the file `path` names (links followed), if any.
    DWORD PendingDeleteAt(const std::string& path) const;
    // Why the file `status` describes may not be opened for `access` sharing `share`, or 0.
    DWORD RefusalToOpen(const struct stat& status, FileAccess access, DWORD share) const;
    // Counts the open; throws std::bad_alloc.
    ShareClaim Claim(const struct stat& status, FileAccess access, DWORD share);

    // Why the file may not be deleted (or renamed, as the source), or 0.
    DWORD RefusalToDelete(const struct stat& status) const;
    // Why a rename may not replace the file (it is open), or 0.
    DWORD RefusalToReplace(const struct stat& status) const;
    // True when handles are open on the file: a delete then only marks it, to
    // be removed at `path` with the last close. Throws std::bad_alloc.
    bool MarkDeletePendingIfOpen(const struct stat& status, const std::string& path);

  private:
    std::unique_lock<std::mutex> m_lock;
};

}  // namespace winplat
