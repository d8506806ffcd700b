// Where wbiohost finds the adapter libraries and keeps a session: the state
// folder holds the simulated device's state file, the template database and,
// under programdata/, the adapters' log folder.
#pragma once

#include <string>

namespace wbiohost {

// "<folder of this executable>/../lib", where the build puts the libraries.
std::string AdapterLibraryFolder();

// $XDG_DATA_HOME/wbiohost, or ~/.local/share/wbiohost; empty when neither
// variable names an absolute folder.
std::string DefaultStateFolder();

struct SessionPaths {
    std::string stateFolder;
    std::string deviceFile;    // <state>/device.state
    std::string databaseFile;  // <state>/templates.db
    std::string programData;   // <state>/programdata, the adapters' common app data
    std::string logFolder;     // <state>/programdata/Velmora/WBDI
};

SessionPaths PathsOf(const std::string& stateFolder);

// Creates the state folder and the log folder (the adapters log there but never
// create it, an installer does), checks that both can be read and written, and
// points $PROGRAMDATA at the state folder's programdata/, before any adapter is
// attached. False with `error` naming the folder at fault.
bool PrepareSession(const SessionPaths& paths, std::string* error);

// Creates "<common app data>/Velmora/WBDI" for the current $PROGRAMDATA (or
// /tmp/ProgramData when that is not set). Returns the folder, or an empty string
// (with `error` filled) when it cannot be created.
std::string PrepareLogFolder(std::string* error);

}  // namespace wbiohost
