// A byte string as "%02x" text on the stack, for log lines that print identity
// values, SIDs and authentication values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/hex_text.h"

template <size_t N>
class HexField {
  public:
    explicit HexField(const uint8_t* bytes) { FormatHexBytes(bytes, N, m_text, sizeof(m_text)); }
    const char* c_str() const { return m_text; }

  private:
    char m_text[2 * N + 1];
};
