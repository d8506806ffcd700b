// An exclusive, advisory lock on one file, one implementation per system:
// fcntl record locks on Linux, LockFileEx on Windows. The lock goes with the
// process: it is released when the file is closed or the process ends, so a
// command that crashes never leaves its state folder locked.
#pragma once

#include <cstdint>
#include <string>

namespace wbiohost {

class LockFile {
  public:
    enum class Attempt { Taken, Busy, Failed };

    // Opens (creating it 0600 where the system has modes) `path`; on failure
    // returns false with the reason in `error`.
    bool Open(const std::string& path, std::string* error);
    // One try at the exclusive lock; on Failed `error` says why.
    Attempt TryLock(std::string* error);
    // The process that holds the lock, 0 when it is free or cannot be told.
    uint64_t Holder();
    ~LockFile();

    LockFile() = default;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

  private:
    intptr_t m_handle = -1;  // a descriptor on Linux, a HANDLE on Windows
};

}  // namespace wbiohost
