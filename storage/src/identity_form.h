// Identities as the database stores and compares them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database_slot.h"
#include "wbf.h"

// The identity check of the record and query slots: a wildcard with its magic
// value, a GUID, a secure identifier, or a well-formed account SID (its Size
// given by its sub-authority count). Identities are compared by prefix: a SID
// cut short would match, and delete, every record that begins like it.
bool IsAcceptedIdentity(const WINBIO_IDENTITY& identity);

// The bytes the database stores for an identity, and how many of them count in
// a comparison. A wildcard stands as 16 zero bytes. A SID longer than the
// 32-byte identity value can equal no stored value: `matchesNothing`.
struct StoredForm {
    uint8_t bytes[kSlotIdentityRoom] = {};
    size_t size = 0;
    bool matchesNothing = false;
};
StoredForm MakeStoredForm(const WINBIO_IDENTITY& identity);

// A 32-byte identity value (a slot's or a chip entry's) equals the stored form
// over the form's length.
bool IdentityEquals(const uint8_t value[kSlotIdentityRoom], const StoredForm& form);

// Writes the identity part of a new record into a free slot: InUse, SubFactor,
// the identity and the account SID (the remembered one for secure ids and
// GUIDs). A wildcard gets InUse and SubFactor only.
void EncodeRecordIdentity(DatabaseSlot& slot, const WINBIO_IDENTITY& identity,
                          WINBIO_BIOMETRIC_SUBTYPE subFactor, const uint8_t* rememberedSid,
                          size_t rememberedSidSize);

// Fills `identity` (cleared first) from a slot. False for an identity type the
// database does not know: the identity then stays WINBIO_ID_TYPE_NULL.
bool DecodeSlotIdentity(const DatabaseSlot& slot, WINBIO_IDENTITY& identity);

// Logs the identity in its form (secure id, SID, GUID); a wildcard is not logged.
void LogIdentity(const char* function, const WINBIO_IDENTITY& identity);
