// A log call's message: the caller's printf format and arguments, written into
// a fixed buffer exactly as vsnprintf would write them. The conversions the
// adapters use on every line (%s, %d, %u, %x, %#x, %%, with no width or
// precision) are done here without the C runtime's format machinery; any
// other format is handed to vsnprintf whole.
#pragma once

#include <cstdarg>
#include <cstddef>

// Writes at most `size` - 1 characters and a terminating zero (nothing when
// `size` is 0); returns the length written. A null `format` is an empty message.
size_t FormatLogMessage(char* buffer, size_t size, const char* format, va_list args) noexcept;
