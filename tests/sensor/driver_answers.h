// Driver answers built byte by byte, as a driver would write them.
#pragma once

#include <cstdint>
#include <vector>

#include "wbf.h"

// A capture answer of 161 bytes: the 20-byte head, then a sample whose standard
// data block starts at `standardOffset` (BIR-relative) and whose image data
// begins with `status`.
struct CaptureSpec {
    uint8_t status = 0;
    uint32_t standardOffset = 80;  // header block of 48 bytes at 32
    uint32_t sampleSize = 137;
    uint8_t marker = 0x5A;  // fills the sample so copies can be recognised
};
std::vector<uint8_t> CaptureAnswer(const CaptureSpec& shape);
// Where the status byte of `shape` lands in the buffer.
uint64_t CaptureStatusAt(const CaptureSpec& shape);

// An attributes answer of 1580 bytes listing `format` as its one entry and
// claiming `entries` entries.
std::vector<uint8_t> AttributesAnswer(WINBIO_REGISTERED_FORMAT format, DWORD entries = 1,
                                      HRESULT result = S_OK);

std::vector<uint8_t> BytesOf(const void* data, size_t size);
template <typename T>
std::vector<uint8_t> BytesOf(const T& value) {
    return BytesOf(&value, sizeof(value));
}
