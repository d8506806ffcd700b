// The adapters' log folder, "<common application data>\Velmora\WBDI", as an
// installer leaves it, and the log files that Attach opens in it.
#pragma once

#include <string>

// Creates the folder (and its parent) when missing and removes the files that
// earlier runs left for `prefix` ("Sensor_*.txt" ...), so that a file found
// later is one this run made. Returns the folder, or an empty text on failure.
std::wstring PrepareLogFolder(const wchar_t* prefix);

// The whole text of the first "<prefix>_*.txt" in `folder`, read while the
// adapter may still hold it open; false when there is none.
bool ReadAdapterLog(const std::wstring& folder, const wchar_t* prefix, std::string& text);
