#include <windows.h>

#include <cstring>

#include "lock_file.h"
#include "utf16_text.h"

namespace wbiohost {

namespace {

// Windows locks keep other processes from the locked bytes, so the holder's
// process id is written in the first bytes and the lock covers a range past
// them, which every reader can still read.
constexpr DWORD kHolderBytes = sizeof(uint64_t);
constexpr DWORD kLockedOffset = 4096;
constexpr DWORD kLockedLength = 1;

HANDLE HandleOf(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string SystemMessage(DWORD error) {
    return "Windows error " + std::to_string(error);
}

OVERLAPPED At(DWORD offset) {
    OVERLAPPED position;
    std::memset(&position, 0, sizeof(position));
    position.Offset = offset;
    return position;
}

}  // namespace

bool LockFile::Open(const std::string& path, std::string* error) {
    const auto wide = winplat::Utf8ToUtf16(path);
    if (!wide) {
        *error = "the path is not valid UTF-8";
        return false;
    }
    const HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = SystemMessage(GetLastError());
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    return true;
}

LockFile::Attempt LockFile::TryLock(std::string* error) {
    OVERLAPPED range = At(kLockedOffset);
    if (!LockFileEx(HandleOf(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    kLockedLength, 0, &range)) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING) {
            return Attempt::Busy;
        }
        *error = SystemMessage(failure);
        return Attempt::Failed;
    }
    // Say who holds it; a holder that cannot be written is only left unnamed.
    const uint64_t self = GetCurrentProcessId();
    OVERLAPPED start = At(0);
    DWORD written = 0;
    WriteFile(HandleOf(m_handle), &self, kHolderBytes, &written, &start);
    return Attempt::Taken;
}

uint64_t LockFile::Holder() {
    uint64_t holder = 0;
    OVERLAPPED start = At(0);
    DWORD read = 0;
    if (!ReadFile(HandleOf(m_handle), &holder, kHolderBytes, &read, &start) ||
        read != kHolderBytes) {
        return 0;
    }
    return holder;
}

LockFile::~LockFile() {
    // Closing the handle releases the lock.
    if (m_handle != -1) {
        CloseHandle(HandleOf(m_handle));
    }
}

}  // namespace wbiohost
