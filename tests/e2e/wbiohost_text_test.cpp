// What wbiohost reads from people and files: account SIDs and UUIDs as typed
// on the command line, and the template database file as it lies on disk.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database_dump.h"
#include "identity_parse.h"
#include "identity_text.h"

namespace {

namespace fs = std::filesystem;

TEST(ParseSid, AccountSidsRoundTripThroughTheirBytes) {
    const struct {
        const char* text;
        ULONG size;
    } good[] = {
        {"S-1-5-21-1004336348-1177238915-682003330-1001", 28},
        {"S-1-5-18", 12},
        {"S-1-5", 8},
        {"S-1-281474976710655-4294967295", 12},  // the largest authority and sub-authority
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        WINBIO_IDENTITY identity = {};
        std::string error;
        ASSERT_TRUE(wbiohost::ParseSid(c.text, &identity, &error)) << error;
        EXPECT_EQ(identity.Type, WINBIO_ID_TYPE_SID);
        EXPECT_EQ(identity.Value.AccountSid.Size, c.size);
        EXPECT_EQ(wbiohost::DescribeIdentity(identity), c.text);
    }
}

TEST(ParseSid, RefusesWhatIsNotASidTheChipCanKeep) {
    const struct {
        const char* text;
        const char* why;
    } bad[] = {
        {"", "expected S-1-"},
        {"S-1", "expected S-1-"},
        {"S-2-5-21", "expected S-1-"},
        {"X-1-5-21", "expected S-1-"},
        {"S-1-5-21-1-2-3-4-5", "at most 5 sub-authorities"},
        {"S-1-281474976710656-1", "below 2^48"},
        {"S-1-5-4294967296", "'4294967296' is not a 32-bit number"},
        {"S-1-5-21-x", "'x' is not a 32-bit number"},
        {"S-1-5--1", "'' is not a 32-bit number"},
        {"S-1-5-21-", "it ends with a dash, where a sub-authority (a number) is missing"},
        {"S-1-5-99999999999999999999999", "is not a 32-bit number"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        WINBIO_IDENTITY identity = {};
        identity.Type = WINBIO_ID_TYPE_GUID;
        std::string error;
        EXPECT_FALSE(wbiohost::ParseSid(c.text, &identity, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
        EXPECT_EQ(identity.Type, WINBIO_ID_TYPE_GUID);  // untouched
    }
}

TEST(ParseUuid, BytesInTheOrderWrittenAndNothingElse) {
    std::array<uint8_t, 16> bytes = {};
    ASSERT_TRUE(wbiohost::ParseUuidBytes("{0a7e1234-5678-9ABC-def0-0123456789ab}", &bytes));
    EXPECT_EQ(bytes[0], 0x0a);
    EXPECT_EQ(bytes[15], 0xab);
    EXPECT_EQ(wbiohost::UuidText(bytes), "0a7e1234-5678-9abc-def0-0123456789ab");
    for (const char* bad :
         {"", "0a7e1234-5678-9abc-def0-0123456789a", "0a7e1234-5678-9abc-def0-0123456789abc",
          "0a7e12345678-9abc-def0-0123456789ab", "0a7e1234-5678-9abc-def0-0123456789ag",
          "{0a7e1234-5678-9abc-def0-0123456789ab"}) {
        EXPECT_FALSE(wbiohost::ParseUuidBytes(bad, &bytes)) << bad;
    }
}

class DatabaseDump : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string folder = (fs::temp_directory_path() / "qor-dump-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_path = fs::path(folder) / "templates.db";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_path.parent_path(), ignored);
    }
    void Write(const std::vector<uint8_t>& bytes) {
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    fs::path m_path;
};

TEST_F(DatabaseDump, OnlyWholeSlotsWithinTheLimit) {
    const struct {
        size_t size;
        bool read;
    } cases[] = {{0, true},    {124, true},       {1240, true},      {125, false},
                 {123, false}, {124 * 256, true}, {124 * 257, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Write(std::vector<uint8_t>(c.size, 0));
        std::vector<wbiohost::DumpedSlot> slots;
        std::string error;
        EXPECT_EQ(wbiohost::DumpDatabase(m_path.string(), &slots, &error), c.read) << error;
        if (c.read) {
            EXPECT_EQ(slots.size(), c.size / 124);
        }
    }
}

TEST_F(DatabaseDump, SizesInsideASlotAreBoundedByTheirFields) {
    std::vector<uint8_t> slot(124, 0xFF);  // every size byte far beyond its field
    slot[0] = 1;
    slot[1] = 0;  // a SID
    Write(slot);
    std::vector<wbiohost::DumpedSlot> slots;
    std::string error;
    ASSERT_TRUE(wbiohost::DumpDatabase(m_path.string(), &slots, &error)) << error;
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].indexVector.size(), 4u);
    EXPECT_EQ(slots[0].templateBlob.size(), 20u);
    EXPECT_EQ(slots[0].payloadBlob.size(), 20u);
    EXPECT_FALSE(slots[0].allZero);
}

TEST_F(DatabaseDump, AMissingFileIsAnError) {
    std::vector<wbiohost::DumpedSlot> slots;
    std::string error;
    EXPECT_FALSE(wbiohost::DumpDatabase(m_path.string(), &slots, &error));
    EXPECT_NE(error.find(m_path.string()), std::string::npos);
}

}  // namespace
