// One command at a time on a state folder. A real sensor has one owner, the
// biometric service; here every wbiohost process is its own service, so each
// command that uses the device or the database first takes an exclusive lock on
// "wbiohost.lock" in the state folder and holds it until it has finished with
// both. A second command waits for it, up to a limit of its choosing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lock_file.h"

namespace wbiohost {

class StateLock {
  public:
    // The lock of `folder`, taken; waits up to `waitSeconds` for the process
    // holding it, telling `waiting` once which process that is. Null with
    // `error` when the lock file cannot be made or the wait runs out.
    static std::unique_ptr<StateLock> Acquire(
        const std::string& folder, unsigned waitSeconds,
        const std::function<void(const std::string&)>& waiting, std::string* error);
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

  private:
    StateLock() = default;
    LockFile m_file;  // closing it releases the lock
};

}  // namespace wbiohost
