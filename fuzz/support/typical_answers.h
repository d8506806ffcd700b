// What a well-behaved chip answers to each request, without keeping state:
// the answer a fuzz input gets when it does not spell one itself, so that a
// short input already reaches deep into a session (attach, capture, accept,
// match, enroll, commit) and the fuzzer spends its bytes on the answers it
// changes.
#pragma once

#include <cstdint>
#include <vector>

#include "answering_driver.h"

// A capture sample (a WINBIO_BIR of 137 bytes) as the chip sends it: ANSI 381,
// raw, 8-bit pixels, uncompressed, with `captureStatus` as its first image byte.
std::vector<uint8_t> WellFormedSample(uint8_t captureStatus);

DriverAnswer TypicalAnswer(const WINPLAT_IO_REQUEST& request);
