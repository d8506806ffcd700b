// The database file on disk: read into the image, and written crash-safely.
//
// A save never writes the database in place (foundation/crash_safe_file.h):
// a crash, a full disk or an I/O error leaves either the old file or the new
// one, never a partial one, for a file that lost its records would make the
// next open delete the matching templates from the chip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage_context.h"

// Zeroes the image, then reads up to m_DatabaseSize bytes of the file at
// m_FilePath into it (a shorter file leaves free slots). False, with the image
// all zero, when the file cannot be opened or a read fails part way: an I/O
// error is never taken for a short file.
bool LoadDatabase(WINIBIO_STORAGE_CONTEXT& context);

// Writes the whole image to m_FilePath. False when any step fails; the file is
// then exactly as it was and no temporary file is left.
bool SaveDatabase(WINIBIO_STORAGE_CONTEXT& context);

enum class Replace { Existing, Never };
// Writes `size` bytes as the whole content of the file at `path`, crash-safely.
// With Replace::Never an existing file is left alone and the write fails.
bool WriteDatabaseFile(const std::wstring& path, const uint8_t* bytes, size_t size,
                       Replace replace);

// The temporary file a save writes before renaming it over `path`.
std::wstring TemporaryPathFor(const std::wstring& path);
