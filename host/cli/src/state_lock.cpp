#include "state_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace wbiohost {

namespace {

constexpr char kLockFileName[] = "wbiohost.lock";
constexpr auto kPollInterval = std::chrono::milliseconds(10);

struct flock WholeFile(short type) {
    struct flock range;
    std::memset(&range, 0, sizeof(range));
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

// The process holding the lock, or 0 when it is free (or cannot be told).
pid_t Holder(int descriptor) {
    struct flock range = WholeFile(F_WRLCK);
    if (fcntl(descriptor, F_GETLK, &range) != 0 || range.l_type == F_UNLCK) {
        return 0;
    }
    return range.l_pid;
}

std::string ProcessName(pid_t pid) {
    return pid > 0 ? "process " + std::to_string(pid) : "another process";
}

}  // namespace

std::unique_ptr<StateLock> StateLock::Acquire(
    const std::string& folder, unsigned waitSeconds,
    const std::function<void(const std::string&)>& waiting, std::string* error) {
    const std::string path = (std::filesystem::path(folder) / kLockFileName).string();
    // Record locks (fcntl) rather than flock: F_GETLK names the holder.
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        *error = "cannot use the state folder " + folder + ": its lock file " + path +
                 " cannot be opened (" + std::strerror(errno) + ")";
        return nullptr;
    }
    std::unique_ptr<StateLock> lock(new StateLock(descriptor));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    pid_t holder = 0;
    bool told = false;
    for (;;) {
        struct flock range = WholeFile(F_WRLCK);
        if (fcntl(descriptor, F_SETLK, &range) == 0) {
            return lock;
        }
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) {
            *error = "cannot lock the state folder " + folder + " (" + std::strerror(errno) + ")";
            return nullptr;
        }
        if (const pid_t now = Holder(descriptor); now != 0) {
            holder = now;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            *error = "the state folder " + folder + " is busy: " + ProcessName(holder) +
                     " is still using it after " + std::to_string(waitSeconds) +
                     " s; try again when it has finished, or wait longer with --wait SECONDS";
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

StateLock::~StateLock() {
    // Closing the descriptor releases the lock.
    close(m_descriptor);
}

}  // namespace wbiohost
