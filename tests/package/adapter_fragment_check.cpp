/*
 * Checks an INF document against what the three adapters need, collecting a message per fault
 * instead of stopping at the first. Section references and copy sections are examined on the
 * document itself; the registry writes are first turned into a flat list of entries, which the
 * duplicate and value checks then search. Registry keys and file names are compared without regard
 * to case, while plain string values must match exactly. The messages share one list and stand in
 * the order in which the checks run.
 */
#include "adapter_fragment_check.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "registry_entry.h"

namespace qor::package {
namespace {

constexpr const char* kConfiguration = "WinBio\\Configurations\\0";
constexpr const char* kDatabases = "System\\CurrentControlSet\\Services\\WbioSrvc\\Databases\\";
// Compared with the joined text that DestinationOf builds, so both destinations are written with a
// bare comma and no space.
constexpr const char* kPlugInFolder = "11,WinBioPlugIns";
constexpr const char* kLogFolder = "16419,Velmora\\WBDI";

bool SameText(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

// 8-4-4-4-12 hexadecimal digits, no braces.
bool IsGuid(const std::string& text) {
    // 32 digits and 4 dashes make 36 characters. A GUID in braces has 38 and fails here, before
    // the loop reads fixed positions.
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters because std::isxdigit is undefined for a negative char, which a
        // non-ASCII byte can be.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// A protected DACL of allow entries for exactly the administrators (BA) and the
// local system (SY), and nothing else.
bool AdminsAndSystemOnly(const std::string& sddl) {
    // rfind from position 0 is a prefix test. The first entry must follow the P directly:
    // "D:PAI(...)" passes this line but fails in the loop, where 'A' stands in place of '('.
    if (sddl.rfind("D:P", 0) != 0) {
        return false;
    }
    std::set<std::string> trustees;
    std::size_t at = 3;
    while (at < sddl.size()) {
        if (sddl[at] != '(') {
            return false;
        }
        const auto close = sddl.find(')', at);
        if (close == std::string::npos) {
            return false;
        }
        // Starts with one empty part and adds another at each semicolon, so empty fields keep
        // their place: "A;;GA;;;SY" splits into A, "", GA, "", "" and SY, which makes six, with
        // the trustee last.
        std::vector<std::string> parts(1);
        for (const char c : sddl.substr(at + 1, close - at - 1)) {
            if (c == ';') {
                parts.emplace_back();
            } else {
                parts.back() += c;
            }
        }
        if (parts.size() != 6 || parts[0] != "A" || parts[2].empty()) {
            return false;
        }
        trustees.insert(parts[5]);
        at = close + 1;
    }
    // Equality refuses a missing trustee as well as an extra one. A bare "D:P" never enters the
    // loop, leaves the set empty and so fails too.
    return trustees == std::set<std::string>{"BA", "SY"};
}

// Chooses both the registry type and the comparison in CheckValue: kDword compares numbers,
// kString exact text, kFile text without case. kGuid and kAdminsAndSystem test the form of the
// entry and ignore Required::value.
enum class Expect { kString, kDword, kGuid, kFile, kAdminsAndSystem };

struct Required {
    const char* root;
    std::string subkey;  // for the database key: kDatabases plus the DatabaseId in braces
    const char* name;
    Expect expect;
    std::string value;  // the string, the DWORD in decimal, or the file name
    bool hardware;      // written by the hardware add-registry section
};

// An empty subkey leaves two commas in a row, as in the INF line itself: "HKR,,Exclusive".
std::string Describe(const Required& value) {
    return std::string(value.root) + "," + value.subkey + "," + value.name;
}

// Meant for a single Run. It keeps references to the document and the file names, so both must
// outlive it.
class Checker {
  public:
    Checker(const InfDocument& inf, const AdapterFiles& files) : inf_(inf), files_(files) {}

    // The order matters: entries_ must be filled before CheckDuplicates and CheckValues, which
    // would otherwise see an empty list. The syntax problems are assigned rather than appended, so
    // they have to come first.
    std::vector<std::string> Run() {
        problems_ = inf_.SyntaxProblems();
        CheckReferences();
        CheckCopies();
        std::vector<std::string> unknown;
        entries_ = ReadRegistryEntries(inf_, &unknown);
        // The set reports a token once, however many registry lines use it.
        for (const auto& token : std::set<std::string>(unknown.begin(), unknown.end())) {
            problems_.push_back("%" + token + "% has no entry in [Strings]");
        }
        CheckDuplicates();
        CheckValues();
        return problems_;
    }

  private:
    void CheckReferences() {
        for (const auto& reference : SectionReferences(inf_)) {
            if (!inf_.HasSection(reference.to)) {
                problems_.push_back("[" + reference.from + "] " + reference.directive + " names [" +
                                    reference.to + "], which does not exist");
            }
        }
        for (const auto& line : inf_.Section("DestinationDirs")) {
            // DefaultDestDir is a keyword of this section and not the name of a copy section, so
            // it needs no section behind it.
            if (line.key && !SameText(*line.key, "DefaultDestDir") && !inf_.HasSection(*line.key)) {
                problems_.push_back("[DestinationDirs] names [" + *line.key +
                                    "], which does not exist");
            }
        }
    }

    // Joins the fields of the first matching line with commas, so the fields "11" and
    // "WinBioPlugIns" give "11,WinBioPlugIns". An empty result means that no destination was
    // found.
    std::string DestinationOf(const std::string& section) const {
        for (const auto& line : inf_.Section("DestinationDirs")) {
            if (line.key && SameText(*line.key, section)) {
                std::string joined;
                for (const auto& field : line.fields) {
                    joined += (joined.empty() ? "" : ",") + field;
                }
                return joined;
            }
        }
        return {};
    }

    // The begin and end iterators come from two separate Section calls, so Section has to hand out
    // the same container both times and not a copy.
    bool InSourceFiles(const std::string& file) const {
        return std::any_of(
            inf_.Section("SourceDisksFiles").begin(), inf_.Section("SourceDisksFiles").end(),
            [&](const InfLine& line) { return line.key && SameText(*line.key, file); });
    }

    void CheckCopies() {
        bool plug_ins = false;
        bool log_folder = false;
        for (const auto& reference : SectionReferences(inf_)) {
            // A copy section that does not exist has already been reported by CheckReferences, so
            // it is passed over here.
            if (!SameText(reference.directive, "CopyFiles") || !inf_.HasSection(reference.to)) {
                continue;
            }
            const std::string destination = DestinationOf(reference.to);
            if (destination.empty()) {
                problems_.push_back("copy section [" + reference.to + "] has no destination");
            }
            // A multiset keeps repeats: a section that lists the sensor file twice holds four
            // names and no longer equals the three adapters.
            std::multiset<std::string> copied;
            for (const auto& line : inf_.Section(reference.to)) {
                const std::string file = line.fields.empty() ? "" : line.fields.front();
                copied.insert(Lower(file));
                if (!InSourceFiles(file)) {
                    problems_.push_back(file + " is copied but not listed in [SourceDisksFiles]");
                }
            }
            if (SameText(destination, kPlugInFolder)) {
                plug_ins = true;
                const std::multiset<std::string> adapters = {
                    Lower(files_.sensor), Lower(files_.engine), Lower(files_.storage)};
                if (copied != adapters) {
                    problems_.push_back("[" + reference.to + "] copies to " + kPlugInFolder +
                                        " other files than " + files_.sensor + ", " +
                                        files_.engine + " and " + files_.storage);
                }
            }
            // Keeps an earlier match, so the folder may be named by any one of the copy sections.
            log_folder = log_folder || SameText(destination, kLogFolder);
        }
        if (!plug_ins) {
            problems_.push_back(std::string("no copy section copies the adapters to ") +
                                kPlugInFolder);
        }
        if (!log_folder) {
            problems_.push_back(std::string("no copy section creates the log folder ") +
                                kLogFolder);
        }
    }

    void CheckDuplicates() {
        std::set<std::string> seen;
        for (const auto& entry : entries_) {
            // Lowered because Find ignores case and returns the first match; a second write of the
            // same value would otherwise hide behind the first.
            const std::string id = Lower(entry.root + "," + entry.subkey + "," + entry.name);
            if (!seen.insert(id).second) {
                problems_.push_back(entry.root + "," + entry.subkey + "," + entry.name +
                                    " is written twice");
            }
        }
    }

    // The pointer leads into entries_ and holds only while that vector is unchanged, which is so
    // once Run has filled it. A null result means no entry matches.
    const RegistryEntry* Find(const std::string& root, const std::string& subkey,
                              const std::string& name) const {
        for (const auto& entry : entries_) {
            if (SameText(entry.root, root) && SameText(entry.subkey, subkey) &&
                SameText(entry.name, name)) {
                return &entry;
            }
        }
        return nullptr;
    }

    // The one database key, named by the DatabaseId in braces.
    std::string DatabaseKey(const std::string& database_id) {
        // Many values are written under one database key, so the set reduces them to the distinct
        // keys.
        std::set<std::string> keys;
        for (const auto& entry : entries_) {
            if (SameText(entry.root, "HKLM") &&
                Lower(entry.subkey).rfind(Lower(kDatabases), 0) == 0) {
                keys.insert(Lower(entry.subkey));
            }
        }
        const std::string expected = Lower(std::string(kDatabases) + "{" + database_id + "}");
        // No key at all raises no message here, because CheckValue then reports each database
        // value as missing.
        if (keys.size() > 1 || (keys.size() == 1 && *keys.begin() != expected)) {
            std::string shown;
            for (const auto& key : keys) {
                shown += " " + key;
            }
            problems_.push_back("the database must be registered once, under {" + database_id +
                                "}; the fragment writes" + shown);
        }
        // Returns the expected key even when the fragment writes another, so values under a wrong
        // key are also reported as missing.
        return std::string(kDatabases) + "{" + database_id + "}";
    }

    void CheckValues() {
        // Without a DatabaseId the expected key ends in "{}", and CheckValue reports the absent
        // value itself.
        const RegistryEntry* id_entry = Find("HKR", kConfiguration, "DatabaseId");
        const std::string database_id = id_entry ? id_entry->value : "";
        const std::string database = DatabaseKey(database_id);
        // DWORDs are given in decimal, whatever notation the fragment uses: InitialSize written as
        // 0x00000020 equals "32", while a plain 20 does not.
        const std::vector<Required> required = {
            {"HKR", "WinBio\\Configurations", "DefaultConfiguration", Expect::kString, "0", true},
            {"HKR", kConfiguration, "SensorMode", Expect::kDword, "1", true},
            {"HKR", kConfiguration, "SystemSensor", Expect::kDword, "1", true},
            {"HKR", kConfiguration, "DatabaseId", Expect::kGuid, "", true},
            {"HKR", kConfiguration, "SensorAdapterBinary", Expect::kFile, files_.sensor, true},
            {"HKR", kConfiguration, "EngineAdapterBinary", Expect::kFile, files_.engine, true},
            {"HKR", kConfiguration, "StorageAdapterBinary", Expect::kFile, files_.storage, true},
            {"HKR", "", "Exclusive", Expect::kDword, "1", true},
            {"HKR", "", "Security", Expect::kAdminsAndSystem, "", true},
            // FILE_DEVICE_SECURE_OPEN: the descriptor holds for opens of the
            // device's namespace too, not only of the device itself.
            {"HKR", "", "DeviceCharacteristics", Expect::kDword, "256", true},
            {"HKLM", database, "BiometricType", Expect::kDword, "8", false},
            {"HKLM", database, "Attributes", Expect::kDword, "1", false},
            {"HKLM", database, "Format", Expect::kGuid, "", false},
            {"HKLM", database, "InitialSize", Expect::kDword, "32", false},
            {"HKLM", database, "AutoCreate", Expect::kDword, "1", false},
            {"HKLM", database, "AutoName", Expect::kDword, "1", false},
            {"HKLM", database, "FilePath", Expect::kString, "", false},
            {"HKLM", database, "ConnectionString", Expect::kString, "", false},
        };
        for (const auto& value : required) {
            CheckValue(value);
        }
    }

    void CheckValue(const Required& required) {
        const RegistryEntry* entry = Find(required.root, required.subkey, required.name);
        const std::string name = Describe(required);
        if (!entry) {
            problems_.push_back(name + " is missing");
            return;
        }
        const std::string at =
            " ([" + entry->section + "], line " + std::to_string(entry->line) + ")";
        // Does not return, so an entry in the wrong section still has its type and value checked.
        if (required.hardware != entry->hardware) {
            problems_.push_back(name + " must be written by " +
                                (required.hardware ? "the hardware add-registry section"
                                                   : "the install section, not the hardware one") +
                                at);
        }
        const RegistryType type =
            required.expect == Expect::kDword ? RegistryType::kDword : RegistryType::kString;
        // Stops after a wrong type, since the comparison below reads the value as the expected
        // type.
        if (entry->type != type) {
            problems_.push_back(name + " must be a " +
                                (type == RegistryType::kDword ? "DWORD" : "string") + at);
            return;
        }
        bool holds = true;
        switch (required.expect) {
            case Expect::kDword: {
                // Comparing the parsed number in decimal makes "1" and "0x00000001" equal. Text
                // that does not parse as a number fails.
                const auto number = ParseInfNumber(entry->value);
                holds = number && std::to_string(*number) == required.value;
                break;
            }
            case Expect::kString:
                holds = entry->value == required.value;
                break;
            case Expect::kFile:
                holds = SameText(entry->value, required.value);
                break;
            case Expect::kGuid:
                holds = IsGuid(entry->value);
                break;
            case Expect::kAdminsAndSystem:
                holds = AdminsAndSystemOnly(entry->value);
                break;
        }
        if (!holds) {
            const std::string wanted =
                required.expect == Expect::kGuid ? "a GUID without braces"
                : required.expect == Expect::kAdminsAndSystem
                    ? "a protected DACL for administrators and the local system only"
                    : "\"" + required.value + "\"";
            problems_.push_back(name + " is \"" + entry->value + "\", not " + wanted + at);
        }
    }

    const InfDocument& inf_;
    const AdapterFiles& files_;
    std::vector<RegistryEntry> entries_;
    std::vector<std::string> problems_;
};

}  // namespace

// A new Checker for each call, so no messages carry over. The result holds its own strings, and
// the arguments may be temporaries.
std::vector<std::string> CheckAdapterFragment(const InfDocument& inf, const AdapterFiles& files) {
    return Checker(inf, files).Run();
}

}  // namespace qor::package
