// Whether the files of a session have paths the adapters can use.
#pragma once

#include <string>

#include "program_paths.h"

namespace wbiohost {

// Why a file the session reads or writes has a path too long for the adapters
// (Windows, and its stand-in, take none of kPathLimit characters or more), or
// nothing. Each file is judged with the longest name made beside it (its
// temporary saves, the owner file). Said before anything is created.
std::string PathTooLong(const SessionPaths& paths);

}  // namespace wbiohost
