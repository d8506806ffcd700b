// The file-call fault switch of winplat_host.h, as the file calls see it.
// Every file call in scope is counted; an armed fault makes one of them fail
// before it does anything.
#pragma once

#include <optional>
#include <string>

#include "winplat_host.h"

namespace winplat {

// `path` made absolute (against the working folder) without touching the file
// system, so it can be compared with the fault scope.
std::string AbsolutePath(const std::string& path);

// Counts a call of `kind` on `path` (an absolute POSIX path) if it lies in the
// scope; the Win32 error it must fail with, when a fault is armed for it.
std::optional<DWORD> CountFileCall(WINPLAT_FILE_CALL kind, const std::string& path);
// A call on two paths (a rename): in scope when either one is.
std::optional<DWORD> CountFileCall(WINPLAT_FILE_CALL kind, const std::string& path,
                                   const std::string& otherPath);

}  // namespace winplat
