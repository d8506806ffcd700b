// The configuration the service model builds a unit from: the values the
// package's INF writes, and what the sensor mode it names does to a unit.

#include <fstream>
#include <map>
#include <sstream>

#include "service_fixture.h"

namespace servicetest {
namespace {

// "HKR,WinBio\Configurations\0,SensorMode,0x00010001,1" and the database
// key's lines, by value name; the %strings% the INF defines, by name.
struct InfValues {
    // Keyed by value name alone, without the registry key, so a name written twice keeps the value
    // of its last line.
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> strings;
};

// Spaces, tabs, carriage returns and quotes go from both ends, while those inside the text stay.
// Text made of nothing else gives an empty string; that case is decided first because substr would
// throw on npos.
std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(" \t\r\"");
    const size_t last = text.find_last_not_of(" \t\r\"");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// A file that does not open leaves both maps empty, which the test asserts against before it looks
// up a value.
InfValues ReadInf(const std::string& path) {
    InfValues inf;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // Only lines starting in the first column count. The sample line above splits into five
        // fields: index 2 is the name SensorMode and index 4 the value 1.
        if (line.rfind("HK", 0) == 0) {
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, ',');) {
                fields.push_back(Trimmed(field));
            }
            // A quoted empty value still makes a fifth field, trimmed to nothing. A line that ends
            // right at its fourth comma yields only four fields and is skipped.
            if (fields.size() >= 5) {
                inf.values[fields[2]] = fields[4];
            }
        } else if (const size_t equals = line.find('=');
                   equals != std::string::npos && line.rfind("Qor_", 0) == 0) {
            inf.strings[Trimmed(line.substr(0, equals))] = Trimmed(line.substr(equals + 1));
        }
    }
    return inf;
}

std::string GuidText(const WINBIO_UUID& id) {
    // The text is 36 characters plus the terminator. Its hex digits are upper case and it has no
    // braces, and the comparison with the INF is exact.
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                  id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

TEST(UnitConfiguration, ThePackageConfigurationIsWhatTheInfWrites) {
    const InfValues inf = ReadInf(QOR_SOURCE_DIR "/package/qor-adapters.inf");
    const qorservice::UnitConfiguration c = qorservice::PackageConfiguration(L"x.db");
    ASSERT_FALSE(inf.values.empty());
    // Base 0 takes both 0x-prefixed and decimal numbers. A value the INF lacks makes at() throw,
    // which fails the test.
    EXPECT_EQ(std::stoul(inf.values.at("SensorMode"), nullptr, 0), c.sensorMode);
    EXPECT_EQ(std::stoul(inf.values.at("SystemSensor"), nullptr, 0) != 0, c.systemSensor);
    EXPECT_EQ(std::stoul(inf.values.at("AutoCreate"), nullptr, 0) != 0, c.autoCreate);
    EXPECT_EQ(std::stoul(inf.values.at("InitialSize"), nullptr, 0), c.initialSize);
    // ReadInf does not expand string tokens, so the id is checked in two steps: the token here,
    // then its definition.
    EXPECT_EQ(inf.values.at("DatabaseId"), "%Qor_DatabaseId%");
    EXPECT_EQ(inf.strings.at("Qor_DatabaseId"), GuidText(c.databaseId));
    EXPECT_EQ(inf.strings.at("Qor_DatabaseFormat"), GuidText(c.databaseFormat));
    EXPECT_EQ(inf.values.at("ConnectionString"), "");
    EXPECT_TRUE(c.connectionString.empty());
}

// The sensor adapter takes any mode a unit can be configured with and keeps
// matching on the chip; a mode outside the list fails the unit's build.
using SensorModes = ServiceFixture;

TEST_F(SensorModes, EachConfiguredModeBuildsAUnitThatIdentifies) {
    const struct {
        WINBIO_SENSOR_MODE mode;
        HRESULT expected;
    } cases[] = {
        {WINBIO_SENSOR_BASIC_MODE, S_OK},
        {WINBIO_SENSOR_ADVANCED_MODE, S_OK},
        {WINBIO_SENSOR_SLEEP_MODE + 1, WINBIO_E_INVALID_SENSOR_MODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        m_unit = NewUnit([&](qorservice::UnitConfiguration& u) { u.sensorMode = c.mode; });
        const char* failed = "";
        ASSERT_EQ(m_unit->Create(&failed), c.expected);
        if (FAILED(c.expected)) {
            EXPECT_STREQ(failed, "SensorAdapterSetMode");
            continue;
        }
        ASSERT_EQ(m_unit->OpenSession(), S_OK);
        // Each mode gets its own identity and finger, for example Sid(1) and finger 41 for mode 1,
        // so a template left by an earlier round cannot satisfy this identification.
        const WINBIO_IDENTITY who = Sid(static_cast<uint8_t>(c.mode));
        const uint32_t finger = 40 + c.mode;
        ASSERT_EQ(Enroll(who, 2, finger).result, S_OK);
        const qorservice::IdentifyOutcome identified = IdentifyTouched(finger);
        EXPECT_EQ(identified.result, S_OK);
        EXPECT_TRUE(SameIdentity(identified.identity, who));
    }
}

}  // namespace
}  // namespace servicetest
