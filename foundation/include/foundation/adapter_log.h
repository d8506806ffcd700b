// The log file of one Attach. Attach opens it before anything else; Detach,
// or the Attach itself when it fails, closes it after its last line, so a
// service that attaches and detaches for months keeps only the files of the
// units attached now. While several units are attached every line reaches
// each of their files.
#pragma once

#include <cstdint>

// Which Attach's file a Detach closes; 0 is none.
using AdapterLogTicket = uint64_t;

// Opens "<common app data>\Velmora\WBDI\<prefix>_<local time>.txt" and adds its
// sink to the logger. `prefix` is "Sensor", "Engine" or "Storage". Never fails
// the caller. Within one second the name may be taken: by a file of a unit
// attached now, which this Attach then shares; by this library's own earlier
// file, closed since, which it writes again from a new start line after
// that file's end line; by
// anything else (or with the folder missing, or a path longer than MAX_PATH)
// its sink stays silent.
AdapterLogTicket OpenAdapterLog(const char* prefix) noexcept;

// Ends this Attach's share of its file: the last holder writes the end line
// and closes the file. 0 and unknown tickets are ignored.
void CloseAdapterLog(AdapterLogTicket ticket) noexcept;
