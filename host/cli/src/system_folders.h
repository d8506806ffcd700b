// What wbiohost asks of the system it runs on, one answer per system: Linux
// with the platform stand-in, Windows with the real kernel32 and shell32.
#pragma once

#include <string>

namespace wbiohost {

// A new empty folder under the system's temporary folder, its name starting
// with `prefix`; empty when none could be made.
std::string MakeTemporaryFolder(const std::string& prefix);

// The folder of the running executable; empty when the system does not say.
std::string ExecutableFolder();

// The adapters' log folders live here: Linux: $PROGRAMDATA, else /tmp/ProgramData
// (as the stand-in's SHGetFolderPathA answers); Windows: the common application
// data folder, which the environment cannot move.
std::string CommonAppData();

// Makes `folder` the adapters' common application data where the system
// allows it (Linux, through $PROGRAMDATA); returns false where it does not.
bool MoveCommonAppData(const std::string& folder);

// Where a user's own program data goes: $XDG_DATA_HOME or ~/.local/share on
// Linux (empty when neither names an absolute folder), %LOCALAPPDATA% on Windows.
std::string UserDataFolder();

// What `folder` lacks for a command to list, enter and write it ("cannot be
// read (reason)" or "cannot be written (reason)"); empty when it lacks nothing.
// Windows answers through the file calls themselves, so there it is empty.
std::string FolderLacks(const std::string& folder);

// Why the existing file `path` cannot be read ("Permission denied", ...);
// empty when it can.
std::string WhyNotReadable(const std::string& path);

// Why the existing file `path` cannot be written ("Permission denied", ...);
// empty when it can.
std::string WhyNotWritable(const std::string& path);

// Files and folders the process creates from now on are its user's alone:
// Linux masks group and other bits (umask 077); on Windows they inherit the
// access list of their folder, and the default state folder, in the user's
// local application data, is the user's alone already.
void KeepNewFilesPrivate();

bool StdoutIsTerminal();
bool StdinIsTerminal();

}  // namespace wbiohost
