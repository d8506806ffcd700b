/*
 * Follows the directives in an INF to the sections they name and turns the lines of the
 * add-registry ones into typed values. SectionReferences supplies the pairs of naming and named
 * section; ReadRegistryEntries keeps the AddReg ones, reads each line's fields by position and
 * passes the fourth through TypeOf, which relies on ParseInfNumber.
 */
#include "registry_entry.h"

#include <algorithm>
#include <array>

namespace qor::package {
namespace {

// Directives whose fields name other sections of the file.
constexpr std::array<const char*, 6> kSectionDirectives = {"CopyFiles", "AddReg",   "DelReg",
                                                           "DelFiles",  "RenFiles", "BitReg"};

bool EndsWithHw(const std::string& section) {
    const std::string lower = Lower(section);
    return lower.size() > 3 && lower.compare(lower.size() - 3, 3, ".hw") == 0;
}

// Absent flags mean a string, while flags that are no number give kOther. With the mask,
// 0x00010003 becomes 0x00010001 and is a dword, and 0x00000002 becomes 0 and is a string.
RegistryType TypeOf(const std::string& flags_field) {
    if (flags_field.empty()) {
        return RegistryType::kString;
    }
    const auto flags = ParseInfNumber(flags_field);
    if (!flags) {
        return RegistryType::kOther;
    }
    // The type sits in the high word and bit 0; the other bits say how to write.
    const std::uint32_t type = *flags & 0xFFFF0001u;
    if (type == 0) {
        return RegistryType::kString;
    }
    return type == 0x00010001u ? RegistryType::kDword : RegistryType::kOther;
}

}  // namespace

std::optional<std::uint32_t> ParseInfNumber(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Bounds the length so that value cannot overflow 64 bits below; leading zeros count towards
    // it.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const std::string hex_digits = "0123456789abcdef";
        const auto digit = hex_digits.find(Lower(std::string(1, c)));
        if (digit == std::string::npos || digit >= (hex ? 16u : 10u)) {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + digit;
    }
    // Ten decimal digits can still exceed 32 bits: 4294967296 passes the length check and stops
    // here.
    if (value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<SectionReference> SectionReferences(const InfDocument& inf) {
    std::vector<SectionReference> references;
    for (const auto& from : inf.SectionNames()) {
        for (const auto& line : inf.Section(from)) {
            if (!line.key) {
                continue;
            }
            const auto directive =
                std::find_if(kSectionDirectives.begin(), kSectionDirectives.end(),
                             [&](const char* name) { return Lower(name) == Lower(*line.key); });
            if (directive == kSectionDirectives.end()) {
                continue;
            }
            for (const auto& field : line.fields) {
                // "CopyFiles = @file" copies one file and names no section.
                if (!field.empty() && field.front() != '@') {
                    // Stores the table's spelling of the directive, not the file's, and does not
                    // ask whether the named section exists.
                    references.push_back({*directive, from, field});
                }
            }
        }
    }
    return references;
}

std::vector<RegistryEntry> ReadRegistryEntries(const InfDocument& inf,
                                               std::vector<std::string>* unknown) {
    std::vector<RegistryEntry> entries;
    for (const auto& reference : SectionReferences(inf)) {
        if (Lower(reference.directive) != "addreg") {
            continue;
        }
        // A section named by two install sections is read once for each, so its lines yield two
        // entries that may differ in hardware. A name without a section yields none.
        for (const auto& line : inf.Section(reference.to)) {
            RegistryEntry entry;
            entry.section = reference.to;
            entry.hardware = EndsWithHw(reference.from);
            entry.line = line.number;
            // Lines may stop early, so a missing field reads as empty: HKR,,Mode gives an empty
            // subkey, kString and an empty value.
            const auto field = [&](std::size_t index) {
                return index < line.fields.size() ? inf.Substitute(line.fields[index], unknown)
                                                  : std::string();
            };
            entry.root = field(0);
            entry.subkey = field(1);
            entry.name = field(2);
            entry.type = TypeOf(field(3));
            entry.value = field(4);
            entries.push_back(entry);
        }
    }
    return entries;
}

}  // namespace qor::package
