// Identities as a script reads them (--json): an object that names the type
// and gives the value in its usual text, so that no script parses a person's
// wording. {"type":"sid","value":"S-1-5-21-..."}, {"type":"guid","value":
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"}, {"type":"secure_id","value":"<64 hex
// digits>"}, {"type":"null"}, {"type":"wildcard"}.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "wbf.h"

namespace wbiohost {

// A SID that is not well formed (only a damaged file holds one) has "bytes" in
// hex instead of a "value"; a type no identity has is {"type":"unknown",
// "type_code":N}.
nlohmann::ordered_json IdentityObject(const WINBIO_IDENTITY& identity);

// An identity as the chip and the database file keep it: a kind (0 SID, 1
// secure id, 2 GUID), 32 bytes and, for a SID, its size. An unknown kind is
// {"type":"unknown","kind":N,"bytes":"<hex>"}.
nlohmann::ordered_json StoredIdentityObject(uint8_t kind, const uint8_t* value, size_t sidSize);

}  // namespace wbiohost
