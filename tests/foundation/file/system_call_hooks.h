// Reaches into the middle of a save: a test's action right after the platform
// stand-in flushed a temporary file (FlushFileBuffers calls fsync(2)), the
// save's last step before its rename, where another party may act on the
// saver's temporary file; and a failing flush of a folder (MoveFileExW with
// MOVEFILE_WRITE_THROUGH flushes the folder after its rename). This test
// program stands in for fsync(2) to do it.
#pragma once

#include <functional>
#include <string>

namespace crashsafetest {

// The next flush of a file whose name ends in ".tmp" runs `action` with the
// file's path once the file is flushed (the hook is then disarmed, so the
// action's own saves pass).
void AfterNextTemporaryFlush(std::function<void(const std::string& path)> action);
// The next flush of a folder fails with `error` (an errno value); flushes of
// files are left alone.
void FailNextFolderFlush(int error);
// Nothing armed.
void Disarm();

}  // namespace crashsafetest
