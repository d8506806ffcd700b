// Bounds of the identities that the chip and the template database can hold,
// shared by the engine's commit and the storage adapter's record slots so that
// an identity the engine commits is never one the database refuses.
#pragma once

#include <cstddef>

#include "wbf.h"

// The longest account SID a database record holds (its AccountSid field).
inline constexpr size_t kMaxStoredSidSize = 28;
// The most sub-authorities an account SID may have.
inline constexpr size_t kMaxSidSubAuthorities = 15;

// An account SID whose Size is 8 + 4 x its sub-authority count (byte 1, at most
// 15). Identities are compared by prefix, so a shorter Size would match every
// identity that begins with the same bytes.
bool IsWellFormedSid(const WINBIO_IDENTITY& identity);

// A well-formed account SID that fits a database record.
bool IsStorableSid(const WINBIO_IDENTITY& identity);
