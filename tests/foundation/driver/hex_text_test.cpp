// Hex text into a caller's buffer that has no room at all: nothing is written,
// not even the terminator.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/hex_text.h"

namespace {

TEST(HexText, WritesNothingWithoutRoomOrBuffer) {
    const uint8_t bytes[] = {0x12, 0xab};
    char out[4] = {'x', 'y', 'z', 'w'};
    FormatHexBytes(bytes, sizeof(bytes), out, 0);
    EXPECT_EQ(std::string(out, sizeof(out)), "xyzw");

    // A buffer of one holds only the terminator.
    FormatHexBytes(bytes, sizeof(bytes), out, 1);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], 'y');

    FormatHexBytes(bytes, sizeof(bytes), nullptr, 8);  // must not crash
}

}  // namespace
