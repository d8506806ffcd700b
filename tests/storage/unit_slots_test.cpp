// The slots that answer without the device: control unit, power, activation,
// extended information, the database-change notice and the unsupported slots,
// with the exit line each one writes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "foundation/ioctl_codes.h"
#include <ostream>

#include "storage_fixture.h"
#include "winplat_host.h"

namespace storagetest {
namespace {

// Start values that differ from the zeros the slots write, so that an output set to zero can be
// told from one left alone.
constexpr SIZE_T kUntouchedSize = 0xDEAD;
constexpr ULONG kUntouchedStatus = 0xBEEF;

class UnitSlots : public StorageFixture {
  protected:
    // The journal is cleared and the log marked after Attach, so that the requests and lines of
    // attaching do not count in a test. If Attach fails, GoogleTest skips the test body.
    void SetUp() override {
        ASSERT_EQ(Attach(), S_OK);
        sim->ClearJournal();
        log.Mark();
    }
    // Runs before the fixture's destructor, so the final Detach and the next test are not subject
    // to file faults or a scope set here.
    void TearDown() override { WinplatClearFileFaults(); }

    // Messages `function` logged, all of them the entry line.
    bool OnlyEntryLines(const std::string& function) const {
        const std::vector<std::string> messages = log.Messages(function);
        // The check for an empty list matters because all_of is true for no elements: a function
        // that logged nothing would pass.
        return !messages.empty() && std::all_of(messages.begin(), messages.end(),
                                                [](const std::string& m) { return m == "->"; });
    }
};

struct ControlCall {
    ULONG code;
    HRESULT result;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter in failure messages, in place of a dump of its bytes.
void PrintTo(const ControlCall& call, std::ostream* out) {
    *out << "code 0x" << std::hex << call.code;
}

// Each code becomes a test of its own, with a freshly attached adapter and an empty journal.
class ControlUnitCodes : public UnitSlots, public ::testing::WithParamInterface<ControlCall> {};

// Accepted and rejected codes differ only in the result: either way both outputs become zero, the
// receive buffer keeps its fill pattern and no request reaches the chip.
TEST_P(ControlUnitCodes, AnswerWithoutTheDriverAndZeroBothOutputs) {
    UCHAR send[4] = {1, 2, 3, 4};
    UCHAR receive[16];
    std::memset(receive, 0x5A, sizeof(receive));
    SIZE_T received = kUntouchedSize;
    ULONG status = kUntouchedStatus;
    EXPECT_EQ(storage->ControlUnit(&pipeline, GetParam().code, send, sizeof(send), receive,
                                   sizeof(receive), &received, &status),
              GetParam().result);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(status, 0u);
    for (const UCHAR byte : receive) {
        EXPECT_EQ(byte, 0x5A);
    }
    EXPECT_TRUE(sim->Journal().empty());
}

// Four vendor codes are accepted although they return no data; two other vendor codes and zero
// stand for the rejected ones.
INSTANTIATE_TEST_SUITE_P(Codes, ControlUnitCodes,
                         ::testing::Values(ControlCall{IOCTL_VENDOR_DELETERECORD, S_OK},
                                           ControlCall{IOCTL_VENDOR_GETFWTEMPLATE, S_OK},
                                           ControlCall{IOCTL_VENDOR_GETENROLLNUM, S_OK},
                                           ControlCall{IOCTL_VENDOR_GETHOSTUUID, S_OK},
                                           ControlCall{IOCTL_VENDOR_IDENTIFYFEATURE, E_INVALIDARG},
                                           ControlCall{IOCTL_VENDOR_NOTIFYSENSORMODE, E_INVALIDARG},
                                           ControlCall{0, E_INVALIDARG}),
                         [](const auto& info) {
                             char name[16];
                             // GoogleTest wants unique names of letters, digits and underscores.
                             // Code 0 gives Code000000, and a code of eight hex digits takes 4 + 8
                             // characters and the terminator, 13 of the 16 bytes.
                             std::snprintf(name, sizeof(name), "Code%06lX",
                                           static_cast<unsigned long>(info.param.code));
                             return std::string(name);
                         });

TEST_F(UnitSlots, ControlUnitWithAPointerMissingLeavesTheOutputsAlone) {
    UCHAR send[1] = {};
    UCHAR receive[1] = {};
    SIZE_T received = kUntouchedSize;
    ULONG status = kUntouchedStatus;
    const ULONG code = IOCTL_VENDOR_GETFWTEMPLATE;
    // These three calls each lack one input and pass both outputs, which must keep their start
    // values: the pointers are checked before anything is zeroed.
    EXPECT_EQ(storage->ControlUnit(&pipeline, code, nullptr, 1, receive, 1, &received, &status),
              E_POINTER);
    EXPECT_EQ(storage->ControlUnit(&pipeline, code, send, 1, nullptr, 1, &received, &status),
              E_POINTER);
    EXPECT_EQ(storage->ControlUnit(nullptr, code, send, 1, receive, 1, &received, &status),
              E_POINTER);
    EXPECT_EQ(received, kUntouchedSize);
    EXPECT_EQ(status, kUntouchedStatus);
    // With one output pointer null, the other output is left alone too, so both must be checked
    // before either is written.
    EXPECT_EQ(storage->ControlUnit(&pipeline, code, send, 1, receive, 1, nullptr, &status),
              E_POINTER);
    EXPECT_EQ(storage->ControlUnit(&pipeline, code, send, 1, receive, 1, &received, nullptr),
              E_POINTER);
    EXPECT_EQ(received, kUntouchedSize);
    EXPECT_EQ(status, kUntouchedStatus);
}

// Here the outputs are zeroed although the call fails, in contrast to the pointer failures of
// ControlUnit; the receive buffer is still left alone.
TEST_F(UnitSlots, ControlUnitPrivilegedIsNotImplementedAndZeroesItsOutputs) {
    UCHAR send[4] = {1, 2, 3, 4};
    UCHAR receive[4] = {9, 9, 9, 9};
    SIZE_T received = kUntouchedSize;
    ULONG status = kUntouchedStatus;
    EXPECT_EQ(
        storage->ControlUnitPrivileged(&pipeline, IOCTL_VENDOR_GETFWTEMPLATE, send, sizeof(send),
                                       receive, sizeof(receive), &received, &status),
        E_NOTIMPL);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(receive[0], 9);
    // Null pointers do not turn the result into E_POINTER, so the slot has to test each output
    // before zeroing it.
    EXPECT_EQ(storage->ControlUnitPrivileged(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr),
              E_NOTIMPL);
    EXPECT_TRUE(sim->Journal().empty());
    // Covers both calls above: neither writes an exit line, not even for a null pipeline.
    EXPECT_TRUE(OnlyEntryLines("StorageAdapterControlUnitPrivileged"));
}

TEST_F(UnitSlots, PowerEventsSuspendStatusChangeAndAutomaticResumeAreAccepted) {
    const std::pair<ULONG, HRESULT> events[] = {
        {PBT_APMSUSPEND, S_OK},
        {PBT_APMPOWERSTATUSCHANGE, S_OK},
        {PBT_APMRESUMEAUTOMATIC, S_OK},
        {7, E_INVALIDARG},
        {0, E_INVALIDARG},
        {0x8013, E_INVALIDARG},
    };
    // The event is streamed into the assertion so that a failure tells which entry of the table it
    // belongs to.
    for (const auto& [event, result] : events) {
        EXPECT_EQ(storage->NotifyPowerChange(&pipeline, event), result) << event;
    }
    // The event is one that is accepted above, so the null pipeline alone causes the failure.
    EXPECT_EQ(storage->NotifyPowerChange(nullptr, PBT_APMSUSPEND), E_POINTER);
    // PBT_APMRESUMEAUTOMATIC is 0x12, so this line comes from the third event; the next one is the
    // E_INVALIDARG of the rejected events. Has compares whole messages, so the spelling counts.
    EXPECT_TRUE(log.Has("StorageAdapterNotifyPowerChange", "PowerEventType: 0x12"));
    EXPECT_TRUE(log.Has("StorageAdapterNotifyPowerChange", "hr: 0x80070057"));
    EXPECT_TRUE(sim->Journal().empty());
}

TEST_F(UnitSlots, QueryExtendedInfoNamesTheFingerprintFactor) {
    WINBIO_EXTENDED_STORAGE_INFO info;
    // Filling the structure with ones first proves that the zero capabilities below were written
    // by the call.
    std::memset(&info, 0xFF, sizeof(info));
    ASSERT_EQ(storage->QueryExtendedInfo(&pipeline, &info, sizeof(info)), S_OK);
    EXPECT_EQ(info.GenericStorageCapabilities, 0u);
    // The cast gives the constant the field's own type for the comparison.
    EXPECT_EQ(info.Factor, static_cast<WINBIO_BIOMETRIC_TYPE>(WINBIO_TYPE_FINGERPRINT));
    EXPECT_EQ(info.Specific.Fingerprint.Capabilities, 0u);
    EXPECT_EQ(storage->QueryExtendedInfo(&pipeline, nullptr, sizeof(info)), E_POINTER);
    EXPECT_EQ(storage->QueryExtendedInfo(nullptr, &info, sizeof(info)), E_POINTER);
}

TEST_F(UnitSlots, NotifyDatabaseChangeLogsTheFlag) {
    EXPECT_EQ(storage->NotifyDatabaseChange(&pipeline, TRUE), S_OK);
    EXPECT_TRUE(log.Has("StorageAdapterNotifyDatabaseChange", "RecordsAdded: 1"));
    // Logged before the pipeline is looked at.
    EXPECT_EQ(storage->NotifyDatabaseChange(nullptr, FALSE), E_POINTER);
    EXPECT_TRUE(log.Has("StorageAdapterNotifyDatabaseChange", "RecordsAdded: 0"));
}

TEST_F(UnitSlots, UnsupportedSlotsWriteNothing) {
    WINBIO_IDENTITY identity;
    std::memset(&identity, 0x5A, sizeof(identity));
    WINBIO_STORAGE_RECORD record;
    // The record's pointers are filled with the pattern as well and lead nowhere, so a slot that
    // followed one of them would fail here.
    std::memset(&record, 0x5A, sizeof(record));
    ULONGLONG reserved1 = 0x5A5A;
    ULONGLONG reserved2 = 0xA5A5;
    // Copies taken before the calls, to compare both structures byte by byte afterwards.
    WINBIO_IDENTITY identityBefore = identity;
    WINBIO_STORAGE_RECORD recordBefore = record;

    EXPECT_EQ(storage->Reserved1(&pipeline, &identity, &reserved1, &reserved2), E_NOTIMPL);
    EXPECT_EQ(storage->Reserved2(&pipeline, &identity), E_NOTIMPL);
    EXPECT_EQ(storage->UpdateRecordBegin(&pipeline, &identity, 1, &record), E_NOTIMPL);
    EXPECT_EQ(storage->UpdateRecordCommit(&pipeline, &record), E_NOTIMPL);
    EXPECT_EQ(reserved1, 0x5A5Au);
    EXPECT_EQ(reserved2, 0xA5A5u);
    EXPECT_EQ(0, std::memcmp(&identity, &identityBefore, sizeof(identity)));
    EXPECT_EQ(0, std::memcmp(&record, &recordBefore, sizeof(record)));
    // The entry line is required even of a slot that does nothing else, and no exit line may
    // follow it.
    for (const char* function :
         {"StorageAdapterReserved1", "StorageAdapterReserved2", "StorageAdapterUpdateRecordBegin",
          "StorageAdapterUpdateRecordCommit"}) {
        EXPECT_TRUE(OnlyEntryLines(function)) << function;
    }
    EXPECT_TRUE(sim->Journal().empty());
}

// One call and the last line it must log. The fixed signature of call gives the generic lambdas of
// the table their parameter types, so each can use or ignore the pipeline it is given.
struct ExitLine {
    const char* function;
    std::function<HRESULT(const WINBIO_STORAGE_INTERFACE&, PWINBIO_PIPELINE)> call;
    const char* line;
};

TEST_F(UnitSlots, ExitLinesOfEachSlot) {
    // The calls run in this order on one pipeline, with PipelineCleanup ahead of Activate, which
    // must still succeed. Most slots write "hr:" without a blank, but ControlUnit and
    // NotifyPowerChange write "hr: "; the match is exact, so both spellings have to be kept.
    const ExitLine lines[] = {
        {"StorageAdapterPipelineInit", [](auto& s, auto p) { return s.PipelineInit(p); }, "hr:0"},
        {"StorageAdapterPipelineCleanup", [](auto& s, auto p) { return s.PipelineCleanup(p); },
         "hr:0"},
        {"StorageAdapterActivate", [](auto& s, auto p) { return s.Activate(p); }, "hr:0"},
        {"StorageAdapterDeactivate", [](auto& s, auto p) { return s.Deactivate(p); }, "hr:0"},
        {"StorageAdapterQueryExtendedInfo",
         [](auto& s, auto p) {
             WINBIO_EXTENDED_STORAGE_INFO info{};
             return s.QueryExtendedInfo(p, &info, sizeof(info));
         },
         "hr:0"},
        {"StorageAdapterNotifyDatabaseChange",
         [](auto& s, auto p) { return s.NotifyDatabaseChange(p, FALSE); }, "hr:0"},
        {"StorageAdapterPipelineInit", [](auto& s, auto) { return s.PipelineInit(nullptr); },
         "hr:0x80004003"},
        {"StorageAdapterDeactivate", [](auto& s, auto) { return s.Deactivate(nullptr); },
         "hr:0x80004003"},
        {"StorageAdapterControlUnit",
         [](auto& s, auto p) {
             UCHAR buffer[1] = {};
             SIZE_T received = 0;
             ULONG status = 0;
             return s.ControlUnit(p, IOCTL_VENDOR_GETENROLLNUM, buffer, 1, buffer, 1, &received,
                                  &status);
         },
         "hr: 0"},
        {"StorageAdapterNotifyPowerChange",
         [](auto& s, auto p) { return s.NotifyPowerChange(p, 7); }, "hr: 0x80070057"},
    };
    for (const ExitLine& line : lines) {
        // Marking before each call limits the messages to that call. PipelineInit and Deactivate
        // appear twice with different results, and the lines of one would otherwise mix with the
        // other.
        log.Mark();
        // The returned value is not compared, since the exit line carries it.
        line.call(*storage, &pipeline);
        const std::vector<std::string> messages = log.Messages(line.function);
        ASSERT_FALSE(messages.empty()) << line.function;
        // Only the first and last messages are fixed; a slot may log others in between.
        EXPECT_EQ(messages.front(), "->") << line.function;
        EXPECT_EQ(messages.back(), line.line) << line.function;
    }
}

// ---------------------------------------------------------------------------
// Activate and Deactivate.

TEST_F(UnitSlots, ActivateResetsTheDatabaseStateOfTheContext) {
    // The database takes index vectors of one element, which is why the records here carry {7} and
    // {5}. The calls up to Activate fill the context with leftovers of queries and of a delete, so
    // the zeros checked later are the work of Activate.
    CreateAndOpen(1);
    ASSERT_EQ(AddRecord(SidIdentity(12), 1, {7}), S_OK);
    ASSERT_EQ(QueryBySubject(SidIdentity(12), WINBIO_SUBTYPE_ANY), S_OK);
    ASSERT_EQ(storage->NextRecord(&pipeline), WINBIO_E_DATABASE_NO_MORE_RECORDS);
    // An unsuccessful SID query remembers the SID.
    ASSERT_EQ(QueryBySubject(SidIdentity(20, 0x70), 2), WINBIO_E_DATABASE_NO_RESULTS);
    // A successful query does not replace the remembered SID: the size asserted below is still the
    // 20 of the failed query, not 12.
    ASSERT_EQ(QueryBySubject(SidIdentity(12), WINBIO_SUBTYPE_ANY), S_OK);
    // No record has this SID, so the delete leaves its own state behind while the record added
    // above stays in the database.
    ASSERT_EQ(DeleteRecord(SidIdentity(12, 0x90), 1), WINBIO_E_DATABASE_NO_SUCH_RECORD);
    WINIBIO_STORAGE_CONTEXT& context = *Context();
    ASSERT_EQ(context.m_AccountSidSize, 20u);
    // Set by hand to nonzero values, so that the checks can tell what Activate keeps,
    // m_bSecureConnect, from what it clears, the index vector.
    context.m_bSecureConnect = 1;
    context.m_IndexVector[0] = 7;
    const std::wstring path = context.m_FilePath;

    ASSERT_EQ(storage->Activate(&pipeline), S_OK);
    EXPECT_EQ(context.m_RecordCount, 0u);
    EXPECT_TRUE(context.m_QueryResult.empty());
    EXPECT_EQ(context.m_RecordIndex, 0u);
    EXPECT_EQ(context.m_QueryCount, 0u);
    EXPECT_EQ(context.m_DeleteRecordLoop, 0);
    EXPECT_EQ(context.m_IndexElementCount, 1u);  // the database's, kept
    EXPECT_EQ(context.m_IndexVector[0], 0u);
    // The bytes of the remembered SID are cleared but not its size, which stays 20.
    EXPECT_EQ(Bytes(context.m_AccountSid, context.m_AccountSid + 28), Bytes(28, 0));
    EXPECT_EQ(context.m_AccountSidSize, 20u);
    // The open database's id, format and path survive, so it need not be opened again after
    // Activate.
    EXPECT_EQ(std::memcmp(&context.m_DatabaseId, &kDatabaseId, sizeof(kDatabaseId)), 0);
    EXPECT_EQ(std::memcmp(&context.m_DataFormat, &kFormat, sizeof(kFormat)), 0);
    EXPECT_EQ(context.m_bSecureConnect, 1u);
    EXPECT_EQ(context.m_FilePath, path);

    // What the service sees.
    SIZE_T count = 99;
    EXPECT_EQ(storage->GetRecordCount(&pipeline, &count), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_EQ(count, 0u);
    // Works without another Open, and the one-element vector fits the element count that was kept.
    EXPECT_EQ(AddRecord(SidIdentity(8, 0x30), 1, {5}), S_OK);
}

TEST_F(UnitSlots, ActivateAndDeactivateNeedAContext) {
    // Detach takes away the context but leaves a valid pipeline, which must give a different error
    // from a null one.
    ASSERT_EQ(storage->Detach(&pipeline), S_OK);
    EXPECT_EQ(storage->Activate(&pipeline), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(storage->Deactivate(&pipeline), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(storage->Activate(nullptr), E_POINTER);
    EXPECT_EQ(storage->Deactivate(nullptr), E_POINTER);
}

// After Deactivate the next QueryBySubject still works on the image it loaded
// (it does not open the file), and the next DeleteRecord reads the chip again;
// after Activate the query reads the file again.
TEST_F(UnitSlots, DeactivateDropsResultsAndTheDeleteCacheButNotTheQueryImage) {
    CreateAndOpen();
    const WINBIO_IDENTITY first = SidIdentity(12, 0x10);
    const WINBIO_IDENTITY second = SidIdentity(12, 0x50);
    ASSERT_EQ(AddRecord(first, 1), S_OK);
    // Loads the database image that later queries work on until Activate.
    ASSERT_EQ(QueryBySubject(first, WINBIO_SUBTYPE_ANY), S_OK);
    // Fails for want of a match but fills the delete cache, which the same call after Deactivate
    // must find dropped.
    ASSERT_EQ(DeleteRecord(SidIdentity(12, 0x90), 1), WINBIO_E_DATABASE_NO_SUCH_RECORD);
    // Puts the cursor on the only result, so NextRecord moves it from 0 to 1 and reports the end;
    // that 1 is looked for after Deactivate.
    Context()->m_RecordIndex = 0;
    ASSERT_EQ(storage->NextRecord(&pipeline), WINBIO_E_DATABASE_NO_MORE_RECORDS);
    // The file gains a record behind the adapter's back.
    std::vector<DatabaseSlot> slots = DbSlots();
    // The file must hold at least five slots; at() throws if it does not, where an index would
    // write past the end.
    slots.at(4) = RecordSlot(second, 1);
    WriteDbSlots(slots);

    ASSERT_EQ(storage->Deactivate(&pipeline), S_OK);
    EXPECT_EQ(storage->FirstRecord(&pipeline), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_EQ(Context()->m_RecordIndex, 1u);  // the cursor is left where it was
    // The query count also survives Deactivate, whereas Activate sets it to 0.
    EXPECT_EQ(Context()->m_QueryCount, 1u);
    WinplatClearFileFaults();
    // Limits the file calls counted to the test's folder, so that files opened elsewhere, such as
    // logs, do not disturb the zero expected below.
    WinplatSetFileFaultScope(folder.c_str());
    // The record is in the file by now, but the answer comes from the image loaded before it was
    // written.
    EXPECT_EQ(QueryBySubject(second, WINBIO_SUBTYPE_ANY), WINBIO_E_DATABASE_NO_RESULTS);
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_OPEN), 0u);
    WinplatClearFileFaults();
    sim->ClearJournal();
    ASSERT_EQ(DeleteRecord(SidIdentity(12, 0x90), 1), WINBIO_E_DATABASE_NO_SUCH_RECORD);
    // With the journal cleared just before, the single request proves that the delete fetched the
    // templates anew and did not use its cache.
    EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_GETFWTEMPLATE), 1u);

    ASSERT_EQ(storage->Activate(&pipeline), S_OK);
    EXPECT_EQ(QueryBySubject(second, WINBIO_SUBTYPE_ANY), S_OK);
}

}  // namespace
}  // namespace storagetest
