// What a flow must give when one of its file calls fails, from how it uses the
// file: a failed read is the slot's "cannot be read" answer, a failed save its
// "cannot be written" answer, and either leaves the file as it was.
#pragma once

#include "database_flows.h"
#include "winplat_host.h"

namespace filesweep {

struct Expectation {
    HRESULT result;
    // True: the file as the flow leaves it without a fault; false: as it was before.
    bool flowDone;
};

// The outcome when call number `nth` (from 1) of `kind` in the flow fails, the
// flow giving `clean` without a fault. A flow that reads and saves opens and
// closes the file it reads first, then the temporary file it saves; an
// enrollment's begin has opened, read and closed the file for its query before.
Expectation ExpectedOnFailure(const DatabaseFlow& flow, WINPLAT_FILE_CALL kind, ULONG nth,
                              HRESULT clean);

const char* CallName(WINPLAT_FILE_CALL kind);

// Fails call number `nth` of `kind` with `error`. A save retries the creation
// of its temporary file and the rename when they meet a scanner's errors, so
// those fail every attempt: the call fails for good, as every other one does.
void FailFileCall(WINPLAT_FILE_CALL kind, ULONG nth, DWORD error);

// The error classes every file call is failed with.
struct ErrorClass {
    const char* name;
    DWORD win32;
    int posix;  // the same failure seen by the platform below the Win32 call
};
const std::vector<ErrorClass>& ErrorClasses();

constexpr WINPLAT_FILE_CALL kFileCalls[] = {
    WINPLAT_FILE_OPEN,  WINPLAT_FILE_READ,   WINPLAT_FILE_WRITE,  WINPLAT_FILE_FLUSH,
    WINPLAT_FILE_CLOSE, WINPLAT_FILE_RENAME, WINPLAT_FILE_DELETE,
};

}  // namespace filesweep
