// A folder of the process's own for database files, removed at exit. The
// log folder is pointed inside it, where the adapters' log subfolder does not
// exist, so Attach opens no log file: a fuzz run attaches millions of times.
#pragma once

#include <string>

// Makes the folder and points the log folder into it; call before the first
// slot of every input (only the first call does anything).
void UseFuzzFolder();

// The database path `name` in the folder, with no file (nor temporary file)
// left there from an earlier input.
std::wstring FreshDatabasePath(const char* name);
