#include "state_lock.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace wbiohost {

namespace {

constexpr char kLockFileName[] = "wbiohost.lock";
constexpr auto kPollInterval = std::chrono::milliseconds(10);

std::string ProcessName(uint64_t pid) {
    return pid > 0 ? "process " + std::to_string(pid) : "another process";
}

}  // namespace

std::unique_ptr<StateLock> StateLock::Acquire(
    const std::string& folder, unsigned waitSeconds,
    const std::function<void(const std::string&)>& waiting, std::string* error) {
    const std::string path = (std::filesystem::path(folder) / kLockFileName).string();
    std::unique_ptr<StateLock> lock(new StateLock());
    std::string reason;
    if (!lock->m_file.Open(path, &reason)) {
        *error = "cannot use the state folder " + folder + ": its lock file " + path +
                 " cannot be opened (" + reason + ")";
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    uint64_t holder = 0;
    bool told = false;
    for (;;) {
        switch (lock->m_file.TryLock(&reason)) {
            case LockFile::Attempt::Taken:
                return lock;
            case LockFile::Attempt::Failed:
                *error = "cannot lock the state folder " + folder + " (" + reason + ")";
                return nullptr;
            case LockFile::Attempt::Busy:
                break;
        }
        if (const uint64_t now = lock->m_file.Holder(); now != 0) {
            holder = now;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            *error = "the state folder " + folder + " is busy: " + ProcessName(holder) +
                     (waitSeconds == 0
                          ? " is using it, and --wait 0 does not wait; try again when it has "
                            "finished, or wait for it with --wait SECONDS"
                          : " is still using it after " + std::to_string(waitSeconds) +
                                " s; try again when it has finished, or wait longer with "
                                "--wait SECONDS");
            return nullptr;
        }
        if (!told && waitSeconds > 0) {
            told = true;
            waiting("waiting for " + ProcessName(holder) + ", which is using the state folder " +
                    folder + " (up to " + std::to_string(waitSeconds) + " s, --wait SECONDS)");
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace wbiohost
