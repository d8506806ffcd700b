// Fails the flush of a folder: the step of a crash-safe save that comes after
// its rename (MoveFileExW with write-through flushes the folder that now names
// the file), which the platform's own file-call faults cannot reach. This test
// program stands in for fsync(2) to do it; flushes of files are left alone.
#pragma once

#include <string>

namespace filesweep {

// From now on folder flushes of `folder` (and only of it) are counted, and the
// `nth` of them (1 = the next; 0 = none) fails with `error` (an errno value).
void ArmFolderFlushFault(const std::string& folder, unsigned nth, int error);
// Folder flushes of the armed folder since it was armed.
unsigned FolderFlushCount();
// Nothing counted, nothing failed.
void DisarmFolderFlushFault();

}  // namespace filesweep
