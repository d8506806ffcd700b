// Where wbiohost finds the adapter libraries and puts the log folder.
#pragma once

#include <string>

namespace wbiohost {

// "<folder of this executable>/../lib", where the build puts the libraries.
std::string AdapterLibraryFolder();

// Creates "<common app data>/Velmora/WBDI" as an installer would: the adapters
// log there but never create it. The common app data folder is $PROGRAMDATA, or
// /tmp/ProgramData when that is not set. Returns the folder, or an empty string
// (with `error` filled) when it cannot be created.
std::string PrepareLogFolder(std::string* error);

}  // namespace wbiohost
