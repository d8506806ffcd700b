/*
 * Implements the lock with fcntl record locks over the whole file. Open must succeed before
 * TryLock or Holder, which work on the descriptor it stores; the destructor closes it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lock_file.h"

namespace wbiohost {

namespace {

struct flock WholeFile(short type) {
    struct flock range;
    std::memset(&range, 0, sizeof(range));
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    // A length of 0 reaches to the end of the file, however far it grows.
    range.l_len = 0;
    return range;
}

}  // namespace

bool LockFile::Open(const std::string& path, std::string* error) {
    // Record locks (fcntl) rather than flock: F_GETLK names the holder.
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        *error = std::strerror(errno);
        return false;
    }
    m_handle = descriptor;
    return true;
}

LockFile::Attempt LockFile::TryLock(std::string* error) {
    struct flock range = WholeFile(F_WRLCK);
    if (fcntl(static_cast<int>(m_handle), F_SETLK, &range) == 0) {
        return Attempt::Taken;
    }
    // POSIX allows either EACCES or EAGAIN for a lock held elsewhere. An interrupted call also
    // counts as busy, so the caller may simply try again.
    if (errno == EACCES || errno == EAGAIN || errno == EINTR) {
        return Attempt::Busy;
    }
    *error = std::strerror(errno);
    return Attempt::Failed;
}

uint64_t LockFile::Holder() {
    struct flock range = WholeFile(F_WRLCK);
    // F_GETLK overwrites the range with a conflicting lock, or sets F_UNLCK. The process's own
    // lock never conflicts, so its holder gets 0.
    if (fcntl(static_cast<int>(m_handle), F_GETLK, &range) != 0 || range.l_type == F_UNLCK ||
        range.l_pid <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(range.l_pid);
}

LockFile::~LockFile() {
    // Closing the descriptor releases the lock.
    if (m_handle >= 0) {
        close(static_cast<int>(m_handle));
    }
}

}  // namespace wbiohost
