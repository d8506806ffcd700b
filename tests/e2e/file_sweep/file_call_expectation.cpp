#include "file_call_expectation.h"

#include <cerrno>

#include "foundation/crash_safe_file.h"

namespace filesweep {

Expectation ExpectedOnFailure(const DatabaseFlow& flow, WINPLAT_FILE_CALL kind, ULONG nth,
                              HRESULT clean) {
    if (kind == WINPLAT_FILE_DELETE && flow.use.removes) {
        // A file that cannot be deleted loses its attributes and is deleted again.
        return {clean, true};
    }
    // Closing a file that was only read loses nothing: what was read is whole.
    // A save closes its file after the rename, once the content is on disk
    // and in place: the save is done.
    if (kind == WINPLAT_FILE_CLOSE) {
        return {clean, true};
    }
    // The begin's query opens and reads the file before the flow's own read.
    const bool handleCall = kind == WINPLAT_FILE_OPEN || kind == WINPLAT_FILE_READ;
    if (flow.use.queries && handleCall && nth == 1) {
        return {flow.cannotQuery, false};
    }
    const ULONG own = flow.use.queries && handleCall ? nth - 1 : nth;
    const bool readStep =
        flow.use.reads && (kind == WINPLAT_FILE_READ || (own == 1 && kind == WINPLAT_FILE_OPEN));
    if (readStep) {
        return {flow.cannotRead, false};
    }
    return {flow.cannotWrite, false};
}

void FailFileCall(WINPLAT_FILE_CALL kind, ULONG nth, DWORD error) {
    const bool retried = (kind == WINPLAT_FILE_OPEN || kind == WINPLAT_FILE_RENAME) &&
                         (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION);
    // A call and its retries have consecutive numbers. Access denied on open 2 therefore arms
    // calls 2 to 2 + kCrashSafeRetries, while disk full arms call 2 alone.
    for (ULONG attempt = 0; attempt < (retried ? 1 + kCrashSafeRetries : 1); ++attempt) {
        WinplatFailFileCall(kind, nth + attempt, error);
    }
}

const char* CallName(WINPLAT_FILE_CALL kind) {
    switch (kind) {
        case WINPLAT_FILE_OPEN:
            return "open";
        case WINPLAT_FILE_READ:
            return "read";
        case WINPLAT_FILE_WRITE:
            return "write";
        case WINPLAT_FILE_FLUSH:
            return "flush";
        case WINPLAT_FILE_CLOSE:
            return "close";
        case WINPLAT_FILE_RENAME:
            return "rename";
        case WINPLAT_FILE_DELETE:
            return "delete";
    }
    return "?";
}

const std::vector<ErrorClass>& ErrorClasses() {
    static const std::vector<ErrorClass> classes = {
        {"disk full", ERROR_DISK_FULL, ENOSPC},
        {"I/O error", ERROR_IO_DEVICE, EIO},
        {"access denied", ERROR_ACCESS_DENIED, EACCES},
    };
    return classes;
}

}  // namespace filesweep
