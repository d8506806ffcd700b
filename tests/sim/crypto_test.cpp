// The simulator's cryptography against published test vectors: SHA-256 (FIPS
// 180-2) and HMAC-SHA-256 (RFC 4231), on whichever system library it uses.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/crypto.h"

namespace {

// Turns raw digests into lowercase hexadecimal with Hex so that they can be compared as text with
// the printed vectors, then checks that two random draws differ.
std::string Hex(const qorsim::crypto::Digest& digest) {
    std::string text;
    // Room for two digits and the terminating zero that snprintf adds.
    char pair[3];
    for (const uint8_t byte : digest) {
        // The padding keeps a leading zero: byte 0x0b becomes "0b", where a plain "b" would shift
        // the digits after it.
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        text += pair;
    }
    return text;
}

TEST(SimCrypto, Sha256Vectors) {
    EXPECT_EQ(Hex(qorsim::crypto::Sha256("", 0)),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(qorsim::crypto::Sha256("abc", 3)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SimCrypto, HmacSha256Vectors) {
    const std::vector<uint8_t> key1(20, 0x0b);
    // The length is passed separately, 8 for this text, which keeps the literal's terminating zero
    // out of the MAC.
    EXPECT_EQ(Hex(qorsim::crypto::HmacSha256(key1.data(), key1.size(), "Hi There", 8)),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    const std::string jefe = "Jefe";
    const std::string text = "what do ya want for nothing?";
    EXPECT_EQ(Hex(qorsim::crypto::HmacSha256(reinterpret_cast<const uint8_t*>(jefe.data()),
                                             jefe.size(), text.data(), text.size())),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than the block is hashed first.
    const std::vector<uint8_t> key6(131, 0xaa);
    const std::string long_key_text = "Test Using Larger Than Block-Size Key - Hash Key First";
    EXPECT_EQ(Hex(qorsim::crypto::HmacSha256(key6.data(), key6.size(), long_key_text.data(),
                                             long_key_text.size())),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(SimCrypto, RandomBytesDiffer) {
    std::vector<uint8_t> first(32), second(32);
    qorsim::crypto::RandomBytes(first.data(), first.size());
    qorsim::crypto::RandomBytes(second.data(), second.size());
    // Two random 32-byte values coincide with a chance of 1 in 2^256. If the call left the buffers
    // alone, both would still be zero-filled and equal, and this would fail.
    EXPECT_NE(first, second);
}

}  // namespace
