#include "open_files.h"

#include <unistd.h>

#include <map>
#include <utility>
#include <vector>

namespace winplat {
namespace {

struct OpenEntry {
    uint64_t id;
    FileAccess access;
    DWORD share;
};

// Exists only while `opens` has an element: Claim creates it, and the Release that empties it
// erases it. Finding an entry therefore means the file is open.
struct FileEntry {
    std::vector<OpenEntry> opens;
    bool deletePending = false;
    std::string pendingPath;  // removed with the last close
};

using FileKey = std::pair<dev_t, ino_t>;

struct OpenFiles {
    std::mutex mutex;
    uint64_t nextId = 1;
    std::map<FileKey, FileEntry> files;
};

// Never destroyed: handles may still close while the process exits.
OpenFiles& Files() {
    static OpenFiles& files = *new OpenFiles;
    return files;
}

FileKey KeyOf(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

// Call with the mutex held; the pointer is good only until the entry is erased.
const FileEntry* Find(const struct stat& status) {
    const auto found = Files().files.find(KeyOf(status));
    return found == Files().files.end() ? nullptr : &found->second;
}

// Tests both directions: the newcomer's access against the open's share mode, then the open's
// access against the newcomer's. With a handle open for write that shares everything, a new read
// sharing only FILE_SHARE_READ passes the first three tests and conflicts on the fifth.
bool Conflicts(const OpenEntry& open, FileAccess access, DWORD share) {
    return (access.read && !(open.share & FILE_SHARE_READ)) ||
           (access.write && !(open.share & FILE_SHARE_WRITE)) ||
           (access.remove && !(open.share & FILE_SHARE_DELETE)) ||
           (open.access.read && !(share & FILE_SHARE_READ)) ||
           (open.access.write && !(share & FILE_SHARE_WRITE)) ||
           (open.access.remove && !(share & FILE_SHARE_DELETE));
}

// A delete or a rename opens the file for delete, sharing everything.
constexpr FileAccess kDeleteAccess{false, false, true};
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// The specific rights the share modes judge, as Windows does: the generic
// rights stand for them (GENERIC_ALL for every one).
FileAccess FileAccess::FromDesired(DWORD desiredAccess) {
    return {
        (desiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0,
        (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0,
        (desiredAccess & (DELETE | GENERIC_ALL)) != 0};
}

ShareClaim& ShareClaim::operator=(ShareClaim&& other) noexcept {
    if (this != &other) {
        Release();
        m_device = other.m_device;
        m_inode = other.m_inode;
        // Zeroing the source's id leaves one owner, so its destructor releases nothing.
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

// Takes the table's mutex, which is not recursive: releasing a live claim, also by destroying or
// assigning over it, while the same thread holds an OpenFilesLock would deadlock. An empty claim
// returns before locking.
void ShareClaim::Release() {
    if (m_id == 0) {
        return;
    }
    OpenFiles& files = Files();
    std::lock_guard lock(files.mutex);
    const uint64_t id = std::exchange(m_id, 0);
    const auto found = files.files.find({m_device, m_inode});
    if (found == files.files.end()) {
        return;
    }
    FileEntry& entry = found->second;
    std::erase_if(entry.opens, [&](const OpenEntry& open) { return open.id == id; });
    if (!entry.opens.empty()) {
        return;
    }
    // The name is removed only while it still names this file.
    struct stat status {};
    if (entry.deletePending && ::lstat(entry.pendingPath.c_str(), &status) == 0 &&
        KeyOf(status) == found->first) {
        ::unlink(entry.pendingPath.c_str());
    }
    files.files.erase(found);
}

OpenFilesLock::OpenFilesLock() : m_lock(Files().mutex) {}

DWORD OpenFilesLock::PendingDelete(const struct stat& status) const {
    const FileEntry* entry = Find(status);
    return entry != nullptr && entry->deletePending ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

DWORD OpenFilesLock::PendingDeleteAt(const std::string& path) const {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? PendingDelete(status) : ERROR_SUCCESS;
}

DWORD OpenFilesLock::RefusalToOpen(const struct stat& status, FileAccess access,
                                   DWORD share) const {
    const FileEntry* entry = Find(status);
    if (entry == nullptr) {
        return ERROR_SUCCESS;
    }
    // Tested before the access, so even an open that asks for no data access is refused.
    if (entry->deletePending) {
        return ERROR_ACCESS_DENIED;
    }
    if (!access.Any()) {
        return ERROR_SUCCESS;
    }
    for (const OpenEntry& open : entry->opens) {
        if (Conflicts(open, access, share)) {
            return ERROR_SHARING_VIOLATION;
        }
    }
    return ERROR_SUCCESS;
}

// Checks nothing itself: call RefusalToOpen first, under this same lock.
ShareClaim OpenFilesLock::Claim(const struct stat& status, FileAccess access, DWORD share) {
    OpenFiles& files = Files();
    ShareClaim claim;
    FileEntry& entry = files.files[KeyOf(status)];
    try {
        // An open that touches no data shares everything: it never stands in another's way.
        entry.opens.push_back({files.nextId, access, access.Any() ? share : kShareAll});
    } catch (...) {
        // Drops an entry this call has just created; left behind empty, it would make the file
        // look open for good.
        if (entry.opens.empty()) {
            files.files.erase(KeyOf(status));
        }
        throw;
    }
    claim.m_device = status.st_dev;
    claim.m_inode = status.st_ino;
    // Ids start at 1, so a claim that counts never carries the 0 that means empty.
    claim.m_id = files.nextId++;
    return claim;
}

DWORD OpenFilesLock::RefusalToDelete(const struct stat& status) const {
    return RefusalToOpen(status, kDeleteAccess, kShareAll);
}

DWORD OpenFilesLock::RefusalToReplace(const struct stat& status) const {
    // Whatever the handles share: an open file is never replaced.
    return Find(status) != nullptr ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

bool OpenFilesLock::MarkDeletePendingIfOpen(const struct stat& status, const std::string& path) {
    const auto found = Files().files.find(KeyOf(status));
    if (found == Files().files.end()) {
        return false;
    }
    // The path is copied before the flag is set, so a failed allocation leaves the file not
    // pending.
    found->second.pendingPath = path;
    found->second.deletePending = true;
    return true;
}

}  // namespace winplat
