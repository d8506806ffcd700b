// Identities and ids as a person types them on the command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "wbf.h"

namespace wbiohost {

// "S-1-5-21-1004336348-1177238915-682003330-1001": an account SID of at most
// five sub-authorities (28 bytes, what the chip and the database keep). False,
// with `error` saying what is wrong, for anything else.
bool ParseSid(const std::string& text, WINBIO_IDENTITY* identity, std::string* error);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", braces allowed: 16 bytes in the order
// written (a host UUID as the chip keeps it).
bool ParseUuidBytes(const std::string& text, std::array<uint8_t, 16>* bytes);
std::string UuidText(const std::array<uint8_t, 16>& bytes);

// The same text as a GUID (Data1, Data2 and Data3 read as the numbers written).
bool ParseGuid(const std::string& text, GUID* guid);

}  // namespace wbiohost
