// The words --finger takes: a number 1 to 10, or the finger's name.
#pragma once

#include <optional>
#include <string>

namespace wbiohost {

// The finger (WBF sub-factor, 1 to 10) that `word` names: decimal whatever
// its leading zeros ("010" is 10), or a name such as "right-index" (2), in the
// order of FingerName. Nothing for any other word.
std::optional<unsigned> FingerOfWord(const std::string& word);

// "1 right-thumb, 2 right-index, ..., 10 left-little": for the help.
std::string FingerWordList();

}  // namespace wbiohost
