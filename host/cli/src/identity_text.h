// Identities as a person reads them: "S-1-5-21-...-1001" for an account SID,
// the 32 bytes in hex for a secure identity, the usual form for a GUID.
#pragma once

#include <string>

#include "wbf.h"

namespace wbiohost {

std::string DescribeIdentity(const WINBIO_IDENTITY& identity);
std::string HexText(const uint8_t* bytes, size_t count);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", without braces.
std::string GuidText(const GUID& guid);

}  // namespace wbiohost
