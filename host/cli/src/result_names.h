// Names of the HRESULTs the biometric framework and its adapters answer, for
// output a person reads: "WINBIO_E_NO_MATCH (0x80098005)".
#pragma once

#include <string>

#include "win32.h"

namespace wbiohost {

// The constant's name, or null for a code this program does not know.
const char* ResultName(HRESULT hr);
// What the result means, in plain words ("the finger does not match").
const char* ResultMeaning(HRESULT hr);
// "0x%08X".
std::string ResultCode(HRESULT hr);
// "<name> (0x%08X)", or "HRESULT (0x%08X)" for an unknown code.
std::string DescribeResult(HRESULT hr);

}  // namespace wbiohost
