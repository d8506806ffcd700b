// Windows names are case-insensitive: "a.dat" and "A.DAT" name one file, and
// every call (share modes included) sees the one file under either name.
#pragma once

#include <string>

namespace winplat {

// The POSIX path that names what the Windows path `path` (already in POSIX
// form) names: where an element does not exist as written, an entry of its
// folder that differs from it in the case of letters A to Z takes its place.
// A path that exists as written, or whose elements match nothing, is kept.
std::string ResolveNameCase(const std::string& path);

}  // namespace winplat
