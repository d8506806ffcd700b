#pragma once
// The registry values an INF's add-registry sections write, with where each
// section is referenced from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inf_document.h"

namespace qor::package {

enum class RegistryType { kString, kDword, kOther };

struct RegistryEntry {
    std::string root;    // HKR, HKLM, ...
    std::string subkey;  // tokens substituted
    std::string name;    // empty for the key's default value
    RegistryType type = RegistryType::kOther;
    std::string value;      // tokens substituted
    std::string section;    // the add-registry section it sits in
    bool hardware = false;  // that section is referenced from a DDInstall.HW section
    int line = 0;
};

// Every entry of every add-registry section an install section references.
// Tokens without a [Strings] entry are added to `unknown`.
std::vector<RegistryEntry> ReadRegistryEntries(const InfDocument& inf,
                                               std::vector<std::string>* unknown);

// A number as INF writes one: 0x-prefixed hexadecimal or decimal, 32 bits at most.
std::optional<std::uint32_t> ParseInfNumber(const std::string& text);

// The sections named by a directive (CopyFiles, AddReg, ...) in any section,
// with the name of the section that names them.
struct SectionReference {
    std::string directive;
    std::string from;
    std::string to;
};
std::vector<SectionReference> SectionReferences(const InfDocument& inf);

}  // namespace qor::package
