// The storage slots' first checks: a missing pipeline, a pipeline without a
// storage context and a missing pointer argument are refused before anything
// is read, written or sent to the chip, with the slot's own exit line (or none
// where the slot writes none), and the outputs given are left as they were.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "storage_fixture.h"

namespace storagetest {
namespace {

// Stands in every count output before a call. It is neither 0 nor a count these tests could
// produce, so a slot that zeroes its outputs on refusal is caught as well as one that fills them.
constexpr SIZE_T kUntouchedCount = 0x5A5A;
constexpr WINBIO_UUID kUntouchedGuid = {0xdeadbeef, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
// Two slots' worth of one repeated byte, 248 bytes at 124 bytes a slot. The content is never meant
// to be parsed: a refused call has no reason to load it, and a rewrite, truncation or removal
// shows in the comparison.
const Bytes kFileBytes(2 * sizeof(DatabaseSlot), 0x3C);

// Every argument a slot takes, each valid, with the outputs set to values the
// slots never write; a row clears the one it wants missing.
struct Arguments {
    WINBIO_UUID databaseId;
    WINBIO_UUID format;
    std::wstring path;
    WINBIO_IDENTITY identity = GuidIdentity();
    // Starts zeroed; the constructor then sets Identity and SubFactor, and the remaining members
    // stay zero or null.
    WINBIO_STORAGE_RECORD record{};
    WINBIO_UUID formatOut = kUntouchedGuid;
    WINBIO_VERSION versionOut = {0x77, 0x66};
    SIZE_T available = kUntouchedCount;
    SIZE_T total = kUntouchedCount;
    SIZE_T recordCount = kUntouchedCount;
    // Value-initialised, so Identity begins as null. OutputsUntouched relies on that to see a slot
    // storing a pointer there.
    WINBIO_STORAGE_RECORD recordOut{};

    Arguments(const WINBIO_UUID& id, const WINBIO_UUID& formatId, std::wstring databasePath)
        : databaseId(id), format(formatId), path(std::move(databasePath)) {
        // The record points into this same object, so a copied Arguments would still refer to the
        // identity of its source. The slot calls therefore take Arguments by reference, and the
        // tests build one in place for each row.
        record.Identity = &identity;
        record.SubFactor = 0xF5;
        recordOut.SubFactor = 0x42;
        recordOut.IndexElementCount = kUntouchedCount;
    }

    // Compares the outputs with the marks set at construction. Of recordOut it looks at SubFactor,
    // IndexElementCount and Identity. The inputs are not compared, so a row may clear one, as the
    // RecordContents->Identity row does, without failing here.
    bool OutputsUntouched() const {
        return std::memcmp(&formatOut, &kUntouchedGuid, sizeof(WINBIO_UUID)) == 0 &&
               versionOut.MajorVersion == 0x77 && versionOut.MinorVersion == 0x66 &&
               available == kUntouchedCount && total == kUntouchedCount &&
               recordCount == kUntouchedCount && recordOut.SubFactor == 0x42 &&
               recordOut.IndexElementCount == kUntouchedCount && recordOut.Identity == nullptr;
    }
};

using SlotCall =
    std::function<HRESULT(const WINBIO_STORAGE_INTERFACE&, PWINBIO_PIPELINE, Arguments&)>;

// How a slot spells the result in its exit line: Spaced is "hr: 0x80004003" for E_POINTER, Tight
// is "hr:0x80004003". None means that no such line is expected, not that the slot logs nothing.
enum class ExitLineForm { Spaced, Tight, None };

// One call to check. The function name is also the key for the log lookups and for
// RefusesPointersSilently, so it must match the logged name exactly; what names the missing
// argument and serves only the failure trace.
struct Case {
    const char* function;
    const char* what;
    ExitLineForm exitLine;
    SlotCall call;
};

// None falls into the spaced spelling, so rows without an exit line still yield a text whose
// absence can be checked.
std::string ExitMessage(ExitLineForm style, HRESULT hr) {
    char text[32];
    // HRESULT is signed while %x takes an unsigned int, hence the cast. The # flag adds the 0x,
    // and eight hex digits with the longer prefix make 14 characters, well within the buffer.
    std::snprintf(text, sizeof(text), style == ExitLineForm::Tight ? "hr:%#x" : "hr: %#x",
                  static_cast<unsigned>(hr));
    return text;
}

// The slots that act on the database, each called with every argument valid.
std::vector<Case> DatabaseSlots() {
    // Attach and Detach are left out because they create and end the storage context the other
    // slots need; the tests call them directly.
    return {
        {"StorageAdapterClearContext", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto&) { return s.ClearContext(p); }},
        {"StorageAdapterCreateDatabase", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) {
             return s.CreateDatabase(p, &a.databaseId, WINBIO_TYPE_FINGERPRINT, &a.format,
                                     a.path.c_str(), L"", 0, 0);
         }},
        {"StorageAdapterEraseDatabase", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) {
             return s.EraseDatabase(p, &a.databaseId, a.path.c_str(), L"");
         }},
        {"StorageAdapterOpenDatabase", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) {
             return s.OpenDatabase(p, &a.databaseId, a.path.c_str(), L"");
         }},
        {"StorageAdapterCloseDatabase", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto&) { return s.CloseDatabase(p); }},
        {"StorageAdapterGetDataFormat", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) { return s.GetDataFormat(p, &a.formatOut, &a.versionOut); }},
        {"StorageAdapterGetDatabaseSize", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) { return s.GetDatabaseSize(p, &a.available, &a.total); }},
        {"StorageAdapterAddRecord", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) { return s.AddRecord(p, &a.record); }},
        {"StorageAdapterDeleteRecord", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) { return s.DeleteRecord(p, &a.identity, 0xF5); }},
        {"StorageAdapterQueryBySubject", "", ExitLineForm::Tight,
         [](auto& s, auto p, auto& a) { return s.QueryBySubject(p, &a.identity, 0xF5); }},
        {"StorageAdapterQueryByContent", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto&) {
             // The null vector goes with an element count of 0, so it is an empty vector and not a
             // missing argument. That is why this slot has no row in the missing-pointer test.
             return s.QueryByContent(p, WINBIO_SUBTYPE_ANY, nullptr, 0);
         }},
        {"StorageAdapterGetRecordCount", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) { return s.GetRecordCount(p, &a.recordCount); }},
        {"StorageAdapterFirstRecord", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto&) { return s.FirstRecord(p); }},
        {"StorageAdapterNextRecord", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto&) { return s.NextRecord(p); }},
        {"StorageAdapterGetCurrentRecord", "", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) { return s.GetCurrentRecord(p, &a.recordOut); }},
    };
}

// These three log no exit line when a pointer is missing, the pipeline included, yet do log one
// when the storage context is missing. So their table rows keep Spaced, and the null-pipeline test
// overrides it.
bool RefusesPointersSilently(const std::string& function) {
    return function == "StorageAdapterCreateDatabase" ||
           function == "StorageAdapterEraseDatabase" || function == "StorageAdapterOpenDatabase";
}

class ArgumentChecks : public StorageFixture {
  protected:
    // The row's own form decides how the exit text is spelled, while the exitLine parameter
    // decides whether it must be present. For CreateDatabase on a null pipeline the row says
    // Spaced and the parameter None, so "hr: 0x80004003" must be absent.
    void ExpectRefused(const Case& row, HRESULT expected, ExitLineForm exitLine,
                       PWINBIO_PIPELINE target) {
        SCOPED_TRACE(std::string(row.function) + " " + row.what);
        // Written anew for each row, so damage done by one slot is reported for that slot and does
        // not carry over to the next.
        WriteDbFile(kFileBytes);
        Arguments arguments(kDatabaseId, kFormat, DbPath());
        log.Mark();
        EXPECT_EQ(row.call(*storage, target, arguments), expected);
        // The entry line is expected even from slots that refuse without an exit line, so it has
        // to be logged before the arguments are checked.
        EXPECT_TRUE(log.Has(row.function, "->"));
        const std::string exit = ExitMessage(row.exitLine, expected);
        if (exitLine == ExitLineForm::None) {
            EXPECT_FALSE(log.Has(row.function, exit));
        } else {
            EXPECT_TRUE(log.Has(row.function, exit));
        }
        EXPECT_TRUE(arguments.OutputsUntouched());
        EXPECT_EQ(ReadDbFile(), kFileBytes);
        // A slot that had begun a save before refusing could leave the database as it was and
        // still drop a temporary file beside it.
        EXPECT_TRUE(StrayFiles().empty());
    }
};

TEST_F(ArgumentChecks, AMissingPipelineIsRefusedBeforeAnythingIsTouched) {
    ASSERT_EQ(Attach(), S_OK);
    // Emptied after Attach, so whatever attaching sent to the chip does not count against the
    // refused calls.
    sim->ClearJournal();
    for (const Case& row : DatabaseSlots()) {
        const ExitLineForm exitLine =
            RefusesPointersSilently(row.function) ? ExitLineForm::None : row.exitLine;
        ExpectRefused(row, E_POINTER, exitLine, nullptr);
    }
    // These two are checked for their result alone, without the log and file checks of
    // ExpectRefused. The journal check below still covers them.
    EXPECT_EQ(storage->Detach(nullptr), E_POINTER);
    EXPECT_EQ(storage->Attach(nullptr), E_POINTER);
    EXPECT_TRUE(sim->Journal().empty());
}

TEST_F(ArgumentChecks, APipelineWithoutStorageContextIsInTheWrongState) {
    // Attached, then detached: the pipeline carries no context. A Detach
    // closes its unit's log file, so a second unit stays attached for the
    // test and its file takes the lines of the slots called without a unit.
    ASSERT_EQ(Attach(), S_OK);
    WINBIO_PIPELINE other = pipeline;
    // The copy carries the first pipeline's context pointer. Left in place, both pipelines would
    // name one context, and detaching the first would leave the second with a stale one.
    other.StorageContext = nullptr;
    ASSERT_EQ(storage->Attach(&other), S_OK);
    ASSERT_EQ(storage->Detach(&pipeline), S_OK);
    ASSERT_EQ(Context(), nullptr);
    for (const Case& row : DatabaseSlots()) {
        // The row's form is passed unchanged: with a pipeline present but no context,
        // CreateDatabase, EraseDatabase and OpenDatabase write their exit line too.
        ExpectRefused(row, WINBIO_E_INVALID_DEVICE_STATE, row.exitLine, &pipeline);
    }
    // No slot, OpenDatabase included, may have made a context for itself along the way.
    EXPECT_EQ(Context(), nullptr);
    EXPECT_EQ(storage->Detach(&other), S_OK);
}

// A slot whose output or input pointer is missing, on an attached pipeline
// with its database open: the file, the chip and the other outputs stay.
TEST_F(ArgumentChecks, AMissingPointerArgumentIsRefused) {
    ASSERT_EQ(Attach(), S_OK);
    CreateAndOpen();
    ASSERT_EQ(AddRecord(GuidIdentity(), 0xF5), S_OK);
    // The same identity and sub-factor as the record just added, so file and chip agree and both
    // hold something that a wrongly accepted erase, create or delete would remove.
    ASSERT_EQ(sim->SeedTemplate(0, ChipTemplate(GuidIdentity(), 0xF5)), ERROR_SUCCESS);
    // Both snapshots are taken after the setup and compared with the state after the refused
    // calls. The file is not rewritten between rows here, so one row that changes it makes the
    // later rows fail too.
    const Bytes before = ReadDbFile();
    const auto chipBefore = sim->Templates();
    const std::vector<Case> rows = {
        {"StorageAdapterCreateDatabase", "DatabaseId", ExitLineForm::None,
         [](auto& s, auto p, auto& a) {
             return s.CreateDatabase(p, nullptr, WINBIO_TYPE_FINGERPRINT, &a.format, a.path.c_str(),
                                     L"", 0, 0);
         }},
        {"StorageAdapterCreateDatabase", "Format", ExitLineForm::None,
         [](auto& s, auto p, auto& a) {
             return s.CreateDatabase(p, &a.databaseId, WINBIO_TYPE_FINGERPRINT, nullptr,
                                     a.path.c_str(), L"", 0, 0);
         }},
        {"StorageAdapterCreateDatabase", "FilePath", ExitLineForm::None,
         [](auto& s, auto p, auto& a) {
             return s.CreateDatabase(p, &a.databaseId, WINBIO_TYPE_FINGERPRINT, &a.format, nullptr,
                                     L"", 0, 0);
         }},
        {"StorageAdapterCreateDatabase", "ConnectString", ExitLineForm::None,
         [](auto& s, auto p, auto& a) {
             return s.CreateDatabase(p, &a.databaseId, WINBIO_TYPE_FINGERPRINT, &a.format,
                                     a.path.c_str(), nullptr, 0, 0);
         }},
        {"StorageAdapterEraseDatabase", "DatabaseId", ExitLineForm::None,
         [](auto& s, auto p, auto& a) { return s.EraseDatabase(p, nullptr, a.path.c_str(), L""); }},
        {"StorageAdapterEraseDatabase", "FilePath", ExitLineForm::None,
         [](auto& s, auto p, auto& a) { return s.EraseDatabase(p, &a.databaseId, nullptr, L""); }},
        {"StorageAdapterEraseDatabase", "ConnectString", ExitLineForm::None,
         [](auto& s, auto p, auto& a) {
             return s.EraseDatabase(p, &a.databaseId, a.path.c_str(), nullptr);
         }},
        {"StorageAdapterOpenDatabase", "DatabaseId", ExitLineForm::None,
         [](auto& s, auto p, auto& a) { return s.OpenDatabase(p, nullptr, a.path.c_str(), L""); }},
        {"StorageAdapterOpenDatabase", "FilePath", ExitLineForm::None,
         [](auto& s, auto p, auto& a) { return s.OpenDatabase(p, &a.databaseId, nullptr, L""); }},
        {"StorageAdapterOpenDatabase", "ConnectString", ExitLineForm::None,
         [](auto& s, auto p, auto& a) {
             return s.OpenDatabase(p, &a.databaseId, a.path.c_str(), nullptr);
         }},
        {"StorageAdapterGetDataFormat", "FormatId", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) { return s.GetDataFormat(p, nullptr, &a.versionOut); }},
        {"StorageAdapterGetDataFormat", "Version", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) { return s.GetDataFormat(p, &a.formatOut, nullptr); }},
        {"StorageAdapterGetDatabaseSize", "AvailableRecordCount", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) { return s.GetDatabaseSize(p, nullptr, &a.total); }},
        {"StorageAdapterGetDatabaseSize", "TotalRecordCount", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) { return s.GetDatabaseSize(p, &a.available, nullptr); }},
        {"StorageAdapterAddRecord", "RecordContents", ExitLineForm::Spaced,
         [](auto& s, auto p, auto&) { return s.AddRecord(p, nullptr); }},
        {"StorageAdapterAddRecord", "RecordContents->Identity", ExitLineForm::Spaced,
         [](auto& s, auto p, auto& a) {
             // Clears the member of this row's own Arguments; the next row starts from a new one
             // with Identity set again.
             a.record.Identity = nullptr;
             return s.AddRecord(p, &a.record);
         }},
        {"StorageAdapterDeleteRecord", "Identity", ExitLineForm::Spaced,
         [](auto& s, auto p, auto&) { return s.DeleteRecord(p, nullptr, 0xF5); }},
        {"StorageAdapterQueryBySubject", "Identity", ExitLineForm::Tight,
         [](auto& s, auto p, auto&) { return s.QueryBySubject(p, nullptr, 0xF5); }},
        {"StorageAdapterGetRecordCount", "RecordCount", ExitLineForm::Spaced,
         [](auto& s, auto p, auto&) { return s.GetRecordCount(p, nullptr); }},
        {"StorageAdapterGetCurrentRecord", "RecordContents", ExitLineForm::Spaced,
         [](auto& s, auto p, auto&) { return s.GetCurrentRecord(p, nullptr); }},
    };
    sim->ClearJournal();
    for (const Case& row : rows) {
        SCOPED_TRACE(std::string(row.function) + " without " + row.what);
        Arguments arguments(kDatabaseId, kFormat, DbPath());
        log.Mark();
        EXPECT_EQ(row.call(*storage, &pipeline, arguments), E_POINTER);
        const bool hasExit = log.Has(row.function, ExitMessage(row.exitLine, E_POINTER));
        // Presence must equal expectation in both directions, so an unexpected exit line from a
        // None row fails just as a missing one does elsewhere.
        EXPECT_EQ(hasExit, row.exitLine != ExitLineForm::None);
        // With one of two outputs missing the other must stay as well: GetDataFormat without
        // FormatId has to leave the version at 0x77 and 0x66, so both pointers are checked before
        // either output is written.
        EXPECT_TRUE(arguments.OutputsUntouched());
        EXPECT_EQ(ReadDbFile(), before);
        EXPECT_TRUE(StrayFiles().empty());
    }
    // Checked once after the loop, so a failure here tells that some row reached the chip but not
    // which one.
    EXPECT_TRUE(sim->Journal().empty());
    EXPECT_EQ(sim->Templates(), chipBefore);
}

}  // namespace
}  // namespace storagetest
