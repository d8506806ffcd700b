/*
 * Turns fuzz input into driver answers, and scripted answers back into the same bytes. ReadAnswer
 * and WriteAnswer must keep the same flags and field order, or seeds would be read as something
 * else. Successive reads share the input's position, so each request takes the next answer.
 */
#include "answer_script.h"

#include <algorithm>
#include <iterator>

#include "typical_answers.h"

namespace {

constexpr uint8_t kLater = 1;
constexpr uint8_t kError = 2;
constexpr uint8_t kOwnCount = 4;
constexpr uint8_t kTypicalBase = 8;

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

DriverAnswer ReadAnswer(FuzzInput& input, const WINPLAT_IO_REQUEST& request) {
    if (input.Empty()) {
        return TypicalAnswer(request);
    }
    DriverAnswer answer;
    const uint8_t flags = input.Byte();
    if ((flags & kError) != 0) {
        answer.error = input.Pick(kDriverErrors);
    }
    if ((flags & kOwnCount) != 0) {
        answer.reportWritten = false;
        answer.bytesReturned = input.U32();
    }
    size_t offset = 0;
    if ((flags & kTypicalBase) != 0) {
        answer.bytes = TypicalAnswer(request).bytes;
        offset = input.U16();
    }
    const std::vector<uint8_t> bytes = input.Bytes(input.U16());
    // Grows the base but never shrinks it: 3 bytes at offset 4 over a 5-byte base give 7 bytes,
    // while 1 byte at offset 0 leaves the other four.
    if (answer.bytes.size() < offset + bytes.size()) {
        answer.bytes.resize(offset + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), answer.bytes.begin() + static_cast<ptrdiff_t>(offset));
    answer.later = (flags & kLater) != 0;
    return answer;
}

void WriteAnswer(std::vector<uint8_t>& out, const ScriptedAnswer& answer) {
    uint8_t flags = answer.later ? kLater : 0;
    flags |= answer.error != ERROR_SUCCESS ? kError : 0;
    flags |= answer.ownCount ? kOwnCount : 0;
    flags |= answer.typicalBase ? kTypicalBase : 0;
    out.push_back(flags);
    if (answer.error != ERROR_SUCCESS) {
        uint8_t index = 0;
        // The error must be in kDriverErrors: an unlisted code would give index 12, which Pick
        // wraps to entry 0.
        while (index < std::size(kDriverErrors) && kDriverErrors[index] != answer.error) {
            ++index;
        }
        out.push_back(index);
    }
    if (answer.ownCount) {
        PutU16(out, static_cast<uint16_t>(answer.count));
        PutU16(out, static_cast<uint16_t>(answer.count >> 16));
    }
    if (answer.typicalBase) {
        PutU16(out, answer.offset);
    }
    PutU16(out, static_cast<uint16_t>(answer.bytes.size()));
    out.insert(out.end(), answer.bytes.begin(), answer.bytes.end());
}
