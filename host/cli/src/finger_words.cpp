#include "finger_words.h"

#include <algorithm>

namespace wbiohost {

namespace {

// Sub-factors 1 to 10, in FingerName's order.
constexpr const char* kFingerWords[] = {
    "right-thumb", "right-index", "right-middle", "right-ring", "right-little",
    "left-thumb",  "left-index",  "left-middle",  "left-ring",  "left-little"};
constexpr unsigned kFingers = sizeof kFingerWords / sizeof kFingerWords[0];

}  // namespace

std::optional<unsigned> FingerOfWord(const std::string& word) {
    for (unsigned finger = 1; finger <= kFingers; ++finger) {
        if (word == kFingerWords[finger - 1]) {
            return finger;
        }
    }
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    // Leading zeros are no part of the value, so they do not count to its length.
    const std::string digits = word.substr(std::min(word.find_first_not_of('0'), word.size()));
    if (digits.empty() || digits.size() > 2) {
        return std::nullopt;
    }
    const unsigned value = static_cast<unsigned>(std::stoul(digits));
    return value <= kFingers ? std::optional<unsigned>(value) : std::nullopt;
}

std::string FingerWordList() {
    std::string list;
    for (unsigned finger = 1; finger <= kFingers; ++finger) {
        list += (finger == 1 ? "" : ", ") + std::to_string(finger) + " " + kFingerWords[finger - 1];
    }
    return list;
}

}  // namespace wbiohost
