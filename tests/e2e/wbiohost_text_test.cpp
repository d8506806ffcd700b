// What wbiohost reads from people and files: account SIDs and UUIDs as typed
// on the command line, and the template database file as it lies on disk;
// and identities as a script reads them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database_dump.h"
#include "finger_words.h"
#include "identity_json.h"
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
        {"S-1-5", "it has no sub-authority"},
        {"S-1-0", "it has no sub-authority"},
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

// A finger is a number, decimal whatever its leading zeros, or its name in
// FingerName's order (1 right thumb ... 10 left little finger).
TEST(FingerOfWord, NumbersWithAnyLeadingZerosAndTheTenNames) {
    const struct {
        const char* word;
        unsigned finger;  // 0: refused
    } cases[] = {
        {"1", 1},
        {"10", 10},
        {"010", 10},
        {"00010", 10},
        {"0000000002", 2},
        {"right-thumb", 1},
        {"right-index", 2},
        {"right-middle", 3},
        {"right-ring", 4},
        {"right-little", 5},
        {"left-thumb", 6},
        {"left-index", 7},
        {"left-middle", 8},
        {"left-ring", 9},
        {"left-little", 10},
        {"0", 0},
        {"00000", 0},
        {"11", 0},
        {"100", 0},
        {"0x2", 0},
        {"", 0},
        {"-1", 0},
        {"Right-Index", 0},
        {"right index", 0},
        {"right-index ", 0},
        {"left", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(wbiohost::FingerOfWord(c.word).value_or(0), c.finger);
    }
}

// Each identity type as its object; the chip's and the file's kinds give the
// same object as the identity they keep.
TEST(IdentityObject, NamesTheTypeAndGivesTheValueAsWritten) {
    WINBIO_IDENTITY sid = {};
    std::string error;
    ASSERT_TRUE(wbiohost::ParseSid("S-1-5-21-7-8-9-2001", &sid, &error)) << error;
    WINBIO_IDENTITY guid = {};
    guid.Type = WINBIO_ID_TYPE_GUID;
    ASSERT_TRUE(
        wbiohost::ParseGuid("0a7e1234-5678-9abc-def0-0123456789ab", &guid.Value.TemplateGuid));
    WINBIO_IDENTITY secure = {};
    secure.Type = WINBIO_ID_TYPE_SECURE_ID;
    for (size_t i = 0; i < WINBIO_SECURE_ID_SIZE; ++i) {
        // Bytes f0 to ff, twice over: neighbours differ, so a swapped or dropped byte shows in the
        // hex text.
        secure.Value.SecureId[i] = static_cast<UCHAR>(0xF0 + i % 16);
    }
    WINBIO_IDENTITY broken = sid;
    // Byte 1 of a SID is its sub-authority count. Nine would need 8 + 9 * 4 = 44 bytes, but the
    // size is still 28, so the object must carry those 28 bytes as hex under "bytes" instead of a
    // "value".
    broken.Value.AccountSid.Data[1] = 9;  // more sub-authorities than its size holds
    WINBIO_IDENTITY none = {};
    none.Type = WINBIO_ID_TYPE_NULL;
    WINBIO_IDENTITY any = {};
    any.Type = WINBIO_ID_TYPE_WILDCARD;
    WINBIO_IDENTITY strange = {};
    strange.Type = 9;
    const std::string secureHex =
        "f0f1f2f3f4f5f6f7f8f9fafbfcfdfefff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

    const struct {
        const WINBIO_IDENTITY* identity;
        nlohmann::ordered_json expected;
    } cases[] = {
        {&sid, {{"type", "sid"}, {"value", "S-1-5-21-7-8-9-2001"}}},
        {&guid, {{"type", "guid"}, {"value", "0a7e1234-5678-9abc-def0-0123456789ab"}}},
        {&secure, {{"type", "secure_id"}, {"value", secureHex}}},
        {&broken,
         {{"type", "sid"},
          {"bytes",
           "0109000000000005150000000700000008000000090000"
           "00d1070000"}}},
        {&none, {{"type", "null"}}},
        {&any, {{"type", "wildcard"}}},
        {&strange, {{"type", "unknown"}, {"type_code", 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.dump());
        EXPECT_EQ(wbiohost::IdentityObject(*c.identity), c.expected);
    }

    // As kept on the chip and in the file: kind 0 SID, 1 secure id, 2 GUID.
    uint8_t value[32] = {};
    // The SID takes 28 of the 32 bytes; the rest stay zero, and the size passed below tells where
    // it ends.
    std::memcpy(value, sid.Value.AccountSid.Data, sid.Value.AccountSid.Size);
    EXPECT_EQ(wbiohost::StoredIdentityObject(0, value, sid.Value.AccountSid.Size),
              wbiohost::IdentityObject(sid));
    // The size is 0 here and for the GUID, yet the full value is expected: for these two kinds the
    // length does not come from the size argument.
    EXPECT_EQ(wbiohost::StoredIdentityObject(1, secure.Value.SecureId, 0),
              wbiohost::IdentityObject(secure));
    // The 16 bytes stand in the order the text shows them, whereas the first three fields of a
    // GUID structure are integers in the machine's byte order. The comparison below fails if that
    // conversion is missed.
    const uint8_t guidBytes[32] = {0x0a, 0x7e, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc,
                                   0xde, 0xf0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab};
    EXPECT_EQ(wbiohost::StoredIdentityObject(2, guidBytes, 0), wbiohost::IdentityObject(guid));
    // A kind outside the three is reported with its number under "kind", where an unknown identity
    // type uses "type_code".
    EXPECT_EQ(wbiohost::StoredIdentityObject(7, guidBytes, 0)["type"], "unknown");
    EXPECT_EQ(wbiohost::StoredIdentityObject(7, guidBytes, 0)["kind"], 7);
}

TEST(ParseUuid, BytesInTheOrderWrittenAndNothingElse) {
    std::array<uint8_t, 16> bytes = {};
    // Braces and capital digits are accepted on input; UuidText gives the plain lower-case form
    // back.
    ASSERT_TRUE(wbiohost::ParseUuidBytes("{0a7e1234-5678-9ABC-def0-0123456789ab}", &bytes));
    EXPECT_EQ(bytes[0], 0x0a);
    EXPECT_EQ(bytes[15], 0xab);
    EXPECT_EQ(wbiohost::UuidText(bytes), "0a7e1234-5678-9abc-def0-0123456789ab");
    // In turn: nothing, a digit short, a digit over, a missing dash, a letter that is not hex, and
    // an opening brace without its closing one.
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
        // Only the folder exists at this point. A test that wants a file calls Write; the
        // missing-file test relies on there being none.
        m_path = fs::path(folder) / "templates.db";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_path.parent_path(), ignored);
    }
    void Write(const std::vector<uint8_t>& bytes) {
        // The unnamed stream closes at the end of this statement, so the bytes are on file before
        // the dump reads them. Opening it truncates, so each case of a loop replaces the one
        // before.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    fs::path m_path;
};

// A slot is 124 bytes and a file may hold at most 256: 1240 bytes give 10 slots, 124 * 256 = 31744
// is the largest size read, and 123 or 125 is refused as a partial slot. An empty file is valid
// and has no slots.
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
    // The dump must cut each size down to what its field can hold, 4 index entries and 20 bytes
    // for each blob, rather than read on past the slot.
    std::vector<uint8_t> slot(124, 0xFF);  // every size byte far beyond its field
    slot[0] = 1;
    slot[1] = 0;  // a SID
    Write(slot);
    std::vector<wbiohost::DumpedSlot> slots;
    std::string error;
    ASSERT_TRUE(wbiohost::DumpDatabase(m_path.string(), &slots, &error)) << error;
    // Stops the test here if there is no slot, since the lines below index the first one.
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].indexVector.size(), 4u);
    EXPECT_EQ(slots[0].templateBlob.size(), 20u);
    EXPECT_EQ(slots[0].payloadBlob.size(), 20u);
    EXPECT_FALSE(slots[0].allZero);
}

// Unlike an empty file, which reads as zero slots, an absent one fails, and the message names its
// path.
TEST_F(DatabaseDump, AMissingFileIsAnError) {
    std::vector<wbiohost::DumpedSlot> slots;
    std::string error;
    EXPECT_FALSE(wbiohost::DumpDatabase(m_path.string(), &slots, &error));
    EXPECT_NE(error.find(m_path.string()), std::string::npos);
}

}  // namespace
