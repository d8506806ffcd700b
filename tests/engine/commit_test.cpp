// CommitEnrollment: the identity checks, the host-side duplicate scan over the
// chip's template table, the commit message, and the record handed to storage.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// The bytes are logged in this order, without the byte swapping of a GUID's first fields:
// DuplicateScan expects "516f7248-0102-0304-0506-0708090a0b0c".
const std::array<uint8_t, kHostUuidSize> kThisHost = {0x51, 0x6f, 0x72, 0x48, 1, 2,  3,  4,
                                                      5,    6,    7,    8,    9, 10, 11, 12};
// Differs from kThisHost in the last byte alone, 13 instead of 12, so a comparison that stops
// short would take the two hosts for one.
const std::array<uint8_t, kHostUuidSize> kOtherHost = {0x51, 0x6f, 0x72, 0x48, 1, 2,  3,  4,
                                                       5,    6,    7,    8,    9, 10, 11, 13};

// Shared by all commit tests: Open brings the engine to the point where a commit is possible,
// Commit makes the call, and Enrolling tells whether the enrollment survived it.
class CommitFixture : public EngineFixture {
  protected:
    // Attaches to a chip of `fingers` slots (52-byte entries with `hostForm`) and
    // opens a plain enrollment.
    void Open(bool hostForm = false, uint8_t fingers = 10) {
        // The general script comes first and the specific answers replace parts of it, so the
        // order matters. The table is empty and answers every read until a test scripts another
        // one; a commit then finds no duplicate.
        ScriptHealthyChip();
        AnswerEnrollNum(13, fingers, hostForm ? 1 : 0);
        driver.Succeed(IOCTL_VENDOR_GETFWTEMPLATE, EmptyTable(fingers, hostForm));
        // Answered in both forms, although a commit asks for the host UUID only when the entries
        // carry one. A needless request in the plain form would thus succeed and show up in the
        // request list.
        driver.Succeed(IOCTL_VENDOR_GETHOSTUUID, Bytes(kThisHost.begin(), kThisHost.end()));
        ASSERT_EQ(Attach(), S_OK);
        ASSERT_EQ(engine->CreateEnrollment(&pipeline), S_OK);
        // From here on the request list and the log hold what the commit does and nothing of
        // attaching or beginning, which lets the tests compare whole lists.
        driver.ClearRequests();
        log.Mark();
    }

    // The identity is copied into the fixture before the call, because storage records the pointer
    // it was given. The tests compare that pointer with &m_identity, which a parameter or a
    // temporary would not allow once the call is over.
    HRESULT Commit(WINBIO_IDENTITY identity, WINBIO_BIOMETRIC_SUBTYPE finger = 2,
                   PUCHAR payload = nullptr, SIZE_T payloadSize = 0) {
        m_identity = identity;
        return engine->CommitEnrollment(&pipeline, &m_identity, finger, payload, payloadSize);
    }

    // Reads the engine's own flag. A refusal before the chip is asked to commit mostly leaves it
    // set, so the caller can try again; a commit that reached storage clears it, whatever storage
    // answered.
    bool Enrolling() const { return Context()->m_bEnrolling != 0; }

    WINBIO_IDENTITY m_identity = {};
};

// --- The message the chip receives.

struct MessageCase {
    // One identity and the commit request it should lead to. SendTheIdentityInItsEncoding builds
    // the whole expected message from identityField and the fixed finger 2.
    std::string name;
    WINBIO_IDENTITY identity;
    std::optional<DWORD> code;  // nothing: no commit request
    Bytes identityField;        // the 32 bytes after the sub-factor
    // A line the commit has to log for this kind of identity. It is checked for the wildcard too,
    // where no request exists to look at.
    std::string logLine;
};

// gtest names a case by its name rather than by its bytes.
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

// Chosen so that its bytes count from 1 to 16 when the fields are written with the high byte
// first, as the chip receives them. In memory on Windows the first field 0x01020304 lies as 04 03
// 02 01, so a plain copy of the structure would fail the comparison.
GUID CountingGuid() {
    return {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
}

// The SID lengths follow from 8 + 4 * count: five sub-authorities give 28 bytes, four give 24, or
// 0x18 in the log. In the logged SID, 01 is the revision and 05 the count. The secure identity
// fills all 32 bytes, 0x40 to 0x5f, and travels under a commit code of its own.
std::vector<MessageCase> MessageCases() {
    const IdentityField sid28 = AccountSidField(28);
    const IdentityField sid24 = AccountSidField(24);
    const IdentityField secure = Counting(0x40);
    const IdentityField guid = Counting(1, 16);
    return {
        {"Sid28", AccountSid(28), IOCTL_VENDOR_ENROLLCOMMIT, Bytes(sid28.begin(), sid28.end()),
         "AccountSid: 010512131415161718191a1b1c1d1e1f202122232425262728292a2b"},
        {"Sid24", AccountSid(24), IOCTL_VENDOR_ENROLLCOMMIT, Bytes(sid24.begin(), sid24.end()),
         "Value.AccountSid.Size: 0x18"},
        {"Guid", GuidIdentity(CountingGuid()), IOCTL_VENDOR_ENROLLCOMMIT,
         Bytes(guid.begin(), guid.end()),
         "SubFactor: 0x2 TemplateGuid: 0102030405060708090a0b0c0d0e0f10"},
        {"SecureId", SecureIdentity(0x40), IOCTL_VENDOR_ENROLLCOMMITSECURE,
         Bytes(secure.begin(), secure.end()),
         "SecureId: 404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f"},
        {"Wildcard", WildcardIdentity(), std::nullopt, {}, "SubFactor: 0x2 Identity Type: 0x1"},
    };
}

class CommitMessages : public CommitFixture, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(CommitMessages, SendTheIdentityInItsEncoding) {
    const MessageCase& c = GetParam();
    Open();
    ASSERT_EQ(Commit(c.identity), S_OK);

    // The duplicate scan reads the table before anything is committed, even for a wildcard, so
    // this request heads the list in each case.
    std::vector<DWORD> expected = {IOCTL_VENDOR_GETFWTEMPLATE};
    if (c.code) {
        expected.push_back(*c.code);
        const auto sent = driver.RequestsOf(*c.code);
        ASSERT_EQ(sent.size(), 1u);
        // The message is the finger (2), the 32-byte identity field, then zeros up to the size of
        // the structure. Comparing all of it also catches leftover bytes behind a short SID or a
        // GUID.
        Bytes message = {2};
        message.insert(message.end(), c.identityField.begin(), c.identityField.end());
        message.resize(sizeof(CommitMessage), 0);
        EXPECT_EQ(sent[0].input, message);
        EXPECT_EQ(sent[0].outputSize, 0u);
    }
    // The complete list in order: in the plain form there is no host UUID request, and a commit
    // that succeeds doesn't read the table again.
    EXPECT_EQ(driver.Codes(), expected);
    EXPECT_TRUE(log.Has("EngineAdapterCommitEnrollment", c.logLine)) << c.logLine;

    // Whatever went to the chip, storage gets the caller's identity and finger.
    ASSERT_EQ(storage.adds.size(), 1u);
    EXPECT_EQ(storage.adds[0].identityPointer, &m_identity);
    EXPECT_EQ(std::memcmp(&storage.adds[0].identity, &c.identity, sizeof(WINBIO_IDENTITY)), 0);
    EXPECT_EQ(storage.adds[0].subFactor, 2);
    EXPECT_FALSE(Enrolling());
}

INSTANTIATE_TEST_SUITE_P(Engine, CommitMessages, ::testing::ValuesIn(MessageCases()),
                         [](const auto& info) { return info.param.name; });

// --- Identities and sub-factors that cannot be committed.

struct RefusedCase {
    // An identity and finger the commit must turn down by themselves, with the chip and storage
    // both ready to accept.
    std::string name;
    WINBIO_IDENTITY identity;
    WINBIO_BIOMETRIC_SUBTYPE finger;
};

// gtest names a case by its name rather than by its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case spoils one thing and leaves the rest valid, so it tests a single rule. Finger 2 is
// used except where the sub-factor is the fault.
std::vector<RefusedCase> RefusedCases() {
    WINBIO_IDENTITY nullType = {};
    WINBIO_IDENTITY type5 = SecureIdentity();
    // A complete secure identity under another type number: the type alone has to lead to the
    // refusal.
    type5.Type = 5;
    WINBIO_IDENTITY looseWildcard = WildcardIdentity();
    looseWildcard.Value.Wildcard = 1;
    WINBIO_IDENTITY sizeMismatch = AccountSid(28);
    // The data still announces five sub-authorities, which need 28 bytes, while the size says 24.
    sizeMismatch.Value.AccountSid.Size = 24;
    WINBIO_IDENTITY sixteen = AccountSid(28);
    sixteen.Value.AccountSid.Data[1] = 16;
    // Size and count agree here, 8 + 4 * 16 = 72, so the length formula alone would let it
    // through. A Windows SID has at most 15 sub-authorities.
    sixteen.Value.AccountSid.Size = 8 + 4 * 16;
    return {
        {"NullType", nullType, 2},
        {"Type5", type5, 2},
        {"WildcardWithoutItsValue", looseWildcard, 2},
        {"NoSubFactor", AccountSid(28), WINBIO_SUBTYPE_NO_INFORMATION},
        {"SidAbove32Bytes", SidIdentity(33), 2},
        {"EmptySid", SidIdentity(0), 2},
        // Identities are compared by prefix: a SID whose size is not its
        // sub-authorities' would match every identity that begins like it.
        {"SidOfOneByte", SidIdentity(1, 0x01), 2},
        {"SidShorterThanItsCount", sizeMismatch, 2},
        {"SidOfSixteenSubAuthorities", sixteen, 2},
        // Well formed, but longer than a database record holds: the chip
        // would keep it and storage refuse it every time.
        {"SidOf32Bytes", AccountSid(32), 2},
    };
}

class RefusedCommits : public CommitFixture, public ::testing::WithParamInterface<RefusedCase> {};

// Not even the table is read: the arguments are judged before the first request. The enrollment
// stays open, so the caller can commit again with a valid identity.
TEST_P(RefusedCommits, InvalidArgumentAndNothingSent) {
    Open();
    EXPECT_EQ(Commit(GetParam().identity, GetParam().finger), E_INVALIDARG);
    EXPECT_TRUE(driver.Requests().empty());
    EXPECT_TRUE(storage.adds.empty());
    EXPECT_TRUE(Enrolling());
}

INSTANTIATE_TEST_SUITE_P(Engine, RefusedCommits, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return info.param.name; });

// --- The host-side duplicate scan.

struct ScanCase {
    // One table entry set against one commit. hostForm selects the entry layout and must agree
    // with the layout used to build entry, or slot 3 would land at the wrong offset.
    std::string name;
    bool hostForm;
    Bytes entry;  // put in slot 3 of an otherwise empty table
    WINBIO_IDENTITY identity;
    bool duplicate;
};

// gtest names a case by its name rather than by its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

// A duplicate needs all of these at once: a slot in use, the same finger, the same identity and,
// where entries carry a host UUID, this host's. The negative cases break one condition each. For
// example, OtherHost has the matching SID and finger 2, and fails on the UUID alone.
std::vector<ScanCase> ScanCases() {
    const IdentityField sid = AccountSidField(28);
    const IdentityField sid24 = AccountSidField(24);
    const IdentityField secure = Counting(0x40);
    const IdentityField guid = Counting(1, 16);
    const GUID countingGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    return {
        {"SameSidSameFinger", false, TemplateEntry(false, true, 2, sid), AccountSid(28), true},
        {"SameSidOtherFinger", false, TemplateEntry(false, true, 3, sid), AccountSid(28), false},
        {"SlotNotInUse", false, TemplateEntry(false, false, 2, sid), AccountSid(28), false},
        {"OtherSid", false, TemplateEntry(false, true, 2, AccountSidField(28, 0x11)),
         AccountSid(28), false},
        // Only AccountSid.Size bytes are compared, and the sub-authority count
        // among them: a shorter SID is another SID.
        {"ShortSidIsAnotherSid", false, TemplateEntry(false, true, 2, sid), AccountSid(24), false},
        {"ShortSidStored", false, TemplateEntry(false, true, 2, sid24), AccountSid(24), true},
        {"SameSecureId", false, TemplateEntry(false, true, 2, secure), SecureIdentity(0x40), true},
        // A GUID is compared in the form the commit sends it.
        {"SameGuid", false, TemplateEntry(false, true, 2, guid), GuidIdentity(countingGuid), true},
        {"OtherGuid", false, TemplateEntry(false, true, 2, Counting(2, 16)),
         GuidIdentity(countingGuid), false},
        {"SameGuidOtherFinger", false, TemplateEntry(false, true, 3, guid),
         GuidIdentity(countingGuid), false},
        {"ThisHostGuid", true, TemplateEntry(true, true, 2, guid, kThisHost),
         GuidIdentity(countingGuid), true},
        {"OtherHostGuid", true, TemplateEntry(true, true, 2, guid, kOtherHost),
         GuidIdentity(countingGuid), false},
        {"WildcardNeverDuplicate", false, TemplateEntry(false, true, 2, sid), WildcardIdentity(),
         false},
        {"ThisHost", true, TemplateEntry(true, true, 2, sid, kThisHost), AccountSid(28), true},
        {"OtherHost", true, TemplateEntry(true, true, 2, sid, kOtherHost), AccountSid(28), false},
        {"ThisHostSecure", true, TemplateEntry(true, true, 2, secure, kThisHost),
         SecureIdentity(0x40), true},
    };
}

class DuplicateScan : public CommitFixture, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(DuplicateScan, FindsTheSameIdentityAndFingerFromThisHost) {
    const ScanCase& c = GetParam();
    Open(c.hostForm);
    Bytes table = EmptyTable(10, c.hostForm);
    // Slot 3 starts at three times the entry size: byte 105 with the plain 35-byte entries, byte
    // 156 with the 52-byte ones. An entry away from the start shows that the scan walks the table
    // with the right step.
    std::copy(c.entry.begin(), c.entry.end(), table.begin() + 3 * c.entry.size());
    // Replaces the empty table that Open scripted, once the engine is attached and the enrollment
    // open, so the commit is what reads it.
    driver.Succeed(IOCTL_VENDOR_GETFWTEMPLATE, table);

    const HRESULT hr = Commit(c.identity);

    // The host UUID is asked for after the table and only in the host form, whether or not the
    // entry turns out to match.
    std::vector<DWORD> scanned = {IOCTL_VENDOR_GETFWTEMPLATE};
    if (c.hostForm) {
        scanned.push_back(IOCTL_VENDOR_GETHOSTUUID);
        EXPECT_TRUE(log.Has("EngineAdapterCommitEnrollment",
                            "HostUuid: 516f7248-0102-0304-0506-0708090a0b0c"));
    }
    const auto codes = driver.Codes();
    // Guards the next line, which takes a range of this length from codes. Only the beginning is
    // compared there, because a commit request follows when no duplicate is found.
    ASSERT_GE(codes.size(), scanned.size());
    EXPECT_EQ(std::vector<DWORD>(codes.begin(), codes.begin() + scanned.size()), scanned);
    // The engine asks for the whole table at once: 350 bytes for ten plain entries, 520 with host
    // UUIDs.
    EXPECT_EQ(driver.RequestsOf(IOCTL_VENDOR_GETFWTEMPLATE)[0].outputSize, table.size());
    // A duplicate stops the commit before the chip and storage and keeps the enrollment open.
    // Otherwise the record is stored and the enrollment ends.
    if (c.duplicate) {
        EXPECT_EQ(hr, WINBIO_E_DUPLICATE_ENROLLMENT);
        EXPECT_EQ(codes, scanned);  // no commit request
        EXPECT_TRUE(storage.adds.empty());
        EXPECT_TRUE(Enrolling());
    } else {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(storage.adds.size(), 1u);
        EXPECT_FALSE(Enrolling());
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, DuplicateScan, ::testing::ValuesIn(ScanCases()),
                         [](const auto& info) { return info.param.name; });

using CommitFlow = CommitFixture;

TEST_F(CommitFlow, ScansOnlyTheEntriesTheChipAnswered) {
    Open();
    Bytes table = EmptyTable(10, false);
    const Bytes entry = TemplateEntry(false, true, 2, AccountSidField(28));
    std::copy(entry.begin(), entry.end(), table.begin() + 3 * entry.size());
    driver.AnswerOnce(IOCTL_VENDOR_GETFWTEMPLATE, {.bytes = table});
    // The full table shows first that slot 3 would match. This refusal also leaves the enrollment
    // open, which is why the second commit needs no new CreateEnrollment.
    ASSERT_EQ(Commit(AccountSid(28)), WINBIO_E_DUPLICATE_ENROLLMENT);

    // The next answer covers only slot 0: the buffer's stale slot 3 is not read.
    driver.AnswerOnce(IOCTL_VENDOR_GETFWTEMPLATE, {.bytes = Bytes(35, 0)});
    // 35 bytes are one plain entry, all zero and so not in use. The commit goes through on a short
    // answer and logs the shortfall against the 350 bytes it asked for.
    EXPECT_EQ(Commit(AccountSid(28)), S_OK);
    EXPECT_TRUE(log.Has("EngineAdapterCommitEnrollment", "GetTemplate answered 35 of 350 bytes"));
}

// Without its own UUID the host can't tell its entries from those of another, so the scan can't
// finish and the commit fails with the mapped error. ERROR_CANCELLED is the 1223 in the log.
TEST_F(CommitFlow, HostUuidFailureKeepsTheEnrollmentOpen) {
    Open(true);
    driver.Fail(IOCTL_VENDOR_GETHOSTUUID, ERROR_CANCELLED);
    EXPECT_EQ(Commit(AccountSid(28)), WINBIO_E_CANCELED);
    EXPECT_TRUE(
        log.Has("EngineAdapterCommitEnrollment", "GetHostUuid IoControl fail. LastErr:1223"));
    EXPECT_TRUE(Enrolling());
}

// Checks the record field by field. Index vector and template are empty with zero sizes, while the
// payload arrives as the caller's own pointer and size.
TEST_F(CommitFlow, StorageReceivesTheRecordOfTheEnrollment) {
    Open();
    uint8_t payload[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(Commit(AccountSid(28), 4, payload, sizeof(payload)), S_OK);
    ASSERT_EQ(storage.adds.size(), 1u);
    const RecordedAdd& add = storage.adds[0];
    EXPECT_EQ(add.identityPointer, &m_identity);
    EXPECT_EQ(add.subFactor, 4);
    EXPECT_EQ(add.indexVector, nullptr);
    EXPECT_EQ(add.indexElementCount, 0u);
    EXPECT_EQ(add.templateBlob, nullptr);
    EXPECT_EQ(add.templateBlobSize, 0u);
    EXPECT_EQ(add.payloadBlob, payload);
    EXPECT_EQ(add.payloadBlobSize, sizeof(payload));
    EXPECT_TRUE(log.Has("EngineAdapterCommitEnrollment", "hr: 0"));
}

// A pipeline whose storage cannot take the record is refused before anything
// reaches the chip; the results and the closed enrollment are as they were.
TEST_F(CommitFlow, AMissingStorageSlotIsRefusedBeforeTheChip) {
    // Each case carries its own way of breaking the pipeline and the result expected from it, so a
    // further kind of unusable storage is one more entry.
    struct {
        const char* name;
        std::function<void(WINBIO_PIPELINE&)> breakStorage;
        HRESULT expected;
    } const cases[] = {
        {"NoStorageInterface", [](WINBIO_PIPELINE& p) { p.StorageInterface = nullptr; }, E_POINTER},
        {"NoAddRecordSlot",
         [](WINBIO_PIPELINE& p) {
             // Static because the pipeline keeps this address after the lambda has returned, and
             // the commit reads it later. Value initialization leaves all its slots null,
             // AddRecord among them.
             static const WINBIO_STORAGE_INTERFACE empty = {};
             p.StorageInterface = &empty;
         },
         E_NOTIMPL},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the working interface back, undoing what the previous case did. The enrollment is
        // begun anew as well, since the previous refusal closed it. The pipeline is broken after
        // that, so only the commit meets the damage.
        storage.Install(&pipeline);
        ASSERT_EQ(engine->CreateEnrollment(&pipeline), S_OK);
        c.breakStorage(pipeline);
        driver.ClearRequests();
        log.Mark();

        EXPECT_EQ(Commit(AccountSid(28)), c.expected);
        EXPECT_TRUE(driver.Requests().empty());
        char line[64];
        // Gives "StorageAddRecord::0x80004003" for the missing interface and
        // "StorageAddRecord::0x80004001" for the missing slot, the same form as when storage
        // itself refuses.
        std::snprintf(line, sizeof(line), "StorageAddRecord::0x%08x",
                      static_cast<unsigned>(c.expected));
        EXPECT_TRUE(log.Has("EngineAdapterCommitEnrollment", line)) << line;
        WINBIO_REJECT_DETAIL reject = 0;
        // Shows through the engine's own interface that the enrollment is closed: an update has
        // nothing to add to. The refused identities above differ, as they leave it open.
        EXPECT_EQ(engine->UpdateEnrollment(&pipeline, &reject), WINBIO_E_INVALID_DEVICE_STATE);
    }
}

// A record that storage refuses must not leave its template on the chip: the
// finger would identify, and a retry would be refused as a duplicate. The
// chip's table after the commit shows where the new template went.
struct UndoCase {
    // An identity in two forms: as the caller passes it and as the chip's table holds it. The undo
    // has to find the second from the first.
    std::string name;
    bool hostForm;
    WINBIO_IDENTITY identity;
    IdentityField field;  // the identity field the chip keeps for it
};

void PrintTo(const UndoCase& c, std::ostream* os) {
    *os << c.name;
}

// Three kinds of identity in both table layouts make six cases, such as "SidPlain" and
// "GuidHostUuids". The layout is part of the name because gtest wants each name once.
std::vector<UndoCase> UndoCases() {
    const GUID guid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    std::vector<UndoCase> cases;
    for (const bool hostForm : {false, true}) {
        const std::string form = hostForm ? "HostUuids" : "Plain";
        cases.push_back({"Sid" + form, hostForm, AccountSid(28), AccountSidField(28)});
        cases.push_back({"Guid" + form, hostForm, GuidIdentity(guid), Counting(1, 16)});
        cases.push_back({"Secure" + form, hostForm, SecureIdentity(0x40), Counting(0x40)});
    }
    return cases;
}

class CommitUndo : public CommitFixture, public ::testing::WithParamInterface<UndoCase> {
  protected:
    // The table after the commit: the new template in chip slot 0, the same
    // identity on another finger in slot 3 and, with host UUIDs, the same
    // identity and finger from another host in slot 6.
    Bytes TableAfterCommit() const {
        const UndoCase& c = GetParam();
        // Writes one occupied entry with the case's identity field into the given slot. Finger and
        // host are what tells the entries apart.
        const auto put = [&](Bytes& table, size_t slot, uint8_t finger, const auto& host) {
            const Bytes entry = TemplateEntry(c.hostForm, true, finger, c.field, host);
            std::copy(entry.begin(), entry.end(), table.begin() + slot * entry.size());
        };
        Bytes table = EmptyTable(10, c.hostForm);
        // The entry the undo must pick. The others are near misses: slot 3 differs in the finger,
        // slot 6 in the host, so a search that skips either condition has a wrong slot to hit.
        put(table, 0, 2, kThisHost);
        put(table, 3, 5, kThisHost);
        // Without host UUIDs such an entry would have the same identity and finger as slot 0 and
        // nothing to tell them apart, so it exists in the host form alone.
        if (c.hostForm) {
            put(table, 6, 2, kOtherHost);
        }
        return table;
    }
};

TEST_P(CommitUndo, ARefusedRecordTakesTheNewTemplateOffTheChip) {
    const UndoCase& c = GetParam();
    Open(c.hostForm);
    storage.result = WINBIO_E_DATABASE_FULL;
    // The two answers are used in order. The duplicate scan gets the empty table; if it saw the
    // new template already, the commit would be refused before reaching storage. The undo gets the
    // second table.
    driver.AnswerOnce(IOCTL_VENDOR_GETFWTEMPLATE, {.bytes = EmptyTable(10, c.hostForm)});
    driver.AnswerOnce(IOCTL_VENDOR_GETFWTEMPLATE, {.bytes = TableAfterCommit()});

    // The caller sees storage's own failure, not the outcome of the undo. It is the 0x80098018 in
    // the log line below.
    EXPECT_EQ(Commit(c.identity), WINBIO_E_DATABASE_FULL);
    EXPECT_TRUE(log.Has("EngineAdapterCommitEnrollment", "StorageAddRecord::0x80098018"));
    const auto deleted = driver.RequestsOf(IOCTL_VENDOR_DELETERECORD);
    ASSERT_EQ(deleted.size(), 1u);
    // One byte with the slot number, 0. Deleting 3 or 6 instead would remove another finger or
    // another host's enrollment.
    EXPECT_EQ(deleted[0].input, Bytes{0});
    // One read for the scan and one to find the new template, as the commit answers with no data
    // that could name its slot.
    EXPECT_EQ(driver.RequestsOf(IOCTL_VENDOR_GETFWTEMPLATE).size(), 2u);
    EXPECT_FALSE(Enrolling());
}

// If the delete fails, the storage error still goes back to the caller and the failed delete
// appears only in the log, with ERROR_BUSY as 170.
TEST_P(CommitUndo, AFailedUndoIsLoggedAndTheStorageFailureReturned) {
    const UndoCase& c = GetParam();
    Open(c.hostForm);
    // The same code the duplicate scan returns, but given by storage. The delete attempt and the
    // closed enrollment tell the two apart: a duplicate found by the scan leaves the enrollment
    // open.
    storage.result = WINBIO_E_DUPLICATE_ENROLLMENT;
    driver.AnswerOnce(IOCTL_VENDOR_GETFWTEMPLATE, {.bytes = EmptyTable(10, c.hostForm)});
    driver.AnswerOnce(IOCTL_VENDOR_GETFWTEMPLATE, {.bytes = TableAfterCommit()});
    driver.Fail(IOCTL_VENDOR_DELETERECORD, ERROR_BUSY);

    EXPECT_EQ(Commit(c.identity), WINBIO_E_DUPLICATE_ENROLLMENT);
    EXPECT_TRUE(
        log.Has("EngineAdapterCommitEnrollment", "DeleteRecord IoControl fail. LastErr:170"));
    EXPECT_FALSE(Enrolling());
}

INSTANTIATE_TEST_SUITE_P(Engine, CommitUndo, ::testing::ValuesIn(UndoCases()),
                         [](const auto& info) { return info.param.name; });

// The scan's read succeeds and the undo's read fails. Without a table the slot of the new template
// is unknown, so no delete is sent at all, and the caller still gets storage's error.
TEST_F(CommitFlow, AnUnreadableTableAfterARefusedRecordIsLogged) {
    Open();
    storage.result = WINBIO_E_DATABASE_CORRUPTED;
    driver.AnswerOnce(IOCTL_VENDOR_GETFWTEMPLATE, {.bytes = EmptyTable(10, false)});
    driver.AnswerOnce(IOCTL_VENDOR_GETFWTEMPLATE, {.error = ERROR_CANCELLED});
    EXPECT_EQ(Commit(AccountSid(28)), WINBIO_E_DATABASE_CORRUPTED);
    EXPECT_TRUE(
        log.Has("EngineAdapterCommitEnrollment", "GetTemplate IoControl fail. LastErr:1223"));
    EXPECT_TRUE(driver.RequestsOf(IOCTL_VENDOR_DELETERECORD).empty());
}

// A wildcard reaches no chip: a refused record leaves nothing to take back.
TEST_F(CommitFlow, ARefusedWildcardRecordSendsNothingMore) {
    Open();
    storage.result = WINBIO_E_DATABASE_FULL;
    EXPECT_EQ(Commit(WildcardIdentity()), WINBIO_E_DATABASE_FULL);
    // The scan's table read is the whole traffic: no commit request, no second read to look for a
    // template, and no delete.
    EXPECT_EQ(driver.Codes(), std::vector<DWORD>{IOCTL_VENDOR_GETFWTEMPLATE});
}

// Both calls go straight to the engine, as Commit always passes valid pointers. Even the scan's
// table read is absent, and the open enrollment stays usable.
TEST_F(CommitFlow, NullArguments) {
    Open();
    WINBIO_IDENTITY identity = AccountSid(28);
    EXPECT_EQ(engine->CommitEnrollment(nullptr, &identity, 2, nullptr, 0), E_POINTER);
    EXPECT_EQ(engine->CommitEnrollment(&pipeline, nullptr, 2, nullptr, 0), E_POINTER);
    EXPECT_TRUE(driver.Requests().empty());
    EXPECT_TRUE(Enrolling());
}

}  // namespace
}  // namespace enginetest
