// Writes the seed corpora of the fuzz targets, or checks that the files in the
// repository are still what it writes:
//   fuzz_seeds <fuzz/corpus folder> [--check]
// Each seed is a meaningful input: a whole session, a valid sample, a database
// file with a few records beside its chip.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "database_script.h"
#include "driver_session_ops.h"
#include "sample_script.h"
#include "support/answer_script.h"
#include "support/identity_script.h"
#include "support/typical_answers.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The bytes count up from first, so Sid(0x10) holds 0x10 to 0x2B. SidValue must build the same
// bytes, or queries would miss the planted records.
WINBIO_IDENTITY Sid(uint8_t first) {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = 28;
    for (uint8_t i = 0; i < 28; ++i) {
        identity.Value.AccountSid.Data[i] = static_cast<uint8_t>(first + i);
    }
    return identity;
}

WINBIO_IDENTITY SecureId(uint8_t first) {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_SECURE_ID;
    for (uint8_t i = 0; i < 32; ++i) {
        identity.Value.SecureId[i] = static_cast<uint8_t>(first + i);
    }
    return identity;
}

WINBIO_IDENTITY Guid() {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_GUID;
    identity.Value.TemplateGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    return identity;
}

// --- fuzz_driver: steps, then answers ---

class Steps {
  public:
    Steps& Op(SessionOp op) {
        m_bytes.push_back(static_cast<uint8_t>(op));
        return *this;
    }
    Steps& Arg(uint8_t byte) {
        m_bytes.push_back(byte);
        return *this;
    }
    Steps& Identity(const WINBIO_IDENTITY& identity) {
        WriteIdentity(m_bytes, identity);
        return *this;
    }
    Steps& Capture(uint8_t purposeIndex) { return Op(SessionOp::Capture).Arg(purposeIndex); }
    // The 16-bit length, low byte first, tells the reader where the answers start: 300 bytes of
    // steps would begin 2C 01. Without answers the input ends after the steps, and ReadAnswer
    // gives typical answers from then on.
    Bytes Input(const std::vector<ScriptedAnswer>& answers = {}) const {
        Bytes input = {static_cast<uint8_t>(m_bytes.size()),
                       static_cast<uint8_t>(m_bytes.size() >> 8)};
        input.insert(input.end(), m_bytes.begin(), m_bytes.end());
        for (const ScriptedAnswer& answer : answers) {
            WriteAnswer(input, answer);
        }
        return input;
    }

  private:
    Bytes m_bytes;
};

constexpr uint8_t kVerify = 0;
constexpr uint8_t kIdentify = 1;
constexpr uint8_t kEnroll = 2;

Steps Attached() {
    Steps steps;
    steps.Op(SessionOp::Attach).Op(SessionOp::Activate);
    steps.Op(SessionOp::CreateDatabase).Arg(0).Op(SessionOp::OpenDatabase);
    return steps;
}

// Appends to the caller's steps and returns the same object, so the result may be ignored. Each
// update must directly follow its capture, and the commit comes after all three pairs.
Steps& Enroll(Steps& steps, const WINBIO_IDENTITY& identity, bool authenticated) {
    if (authenticated) {
        steps.Op(SessionOp::CreateEnrollmentAuthenticated);
    }
    steps.Op(SessionOp::CreateEnrollment);
    for (int sample = 0; sample < 3; ++sample) {
        steps.Capture(kEnroll).Op(SessionOp::UpdateEnrollment);
    }
    steps.Op(SessionOp::CheckForDuplicate).Op(SessionOp::CommitEnrollment).Identity(identity);
    // The 2 is repeated after the identity by Verify and DeleteRecord in the first seed; the 4 is
    // the number of payload bytes after it.
    return steps.Arg(2).Arg(4).Arg('p').Arg('a').Arg('y').Arg('!');
}

std::map<std::string, Bytes> DriverSeeds() {
    std::map<std::string, Bytes> seeds;
    {
        Steps steps = Attached();
        Enroll(steps, Sid(0x10), false);
        steps.Capture(kIdentify).Op(SessionOp::Identify);
        steps.Capture(kVerify).Op(SessionOp::Verify).Identity(Sid(0x10)).Arg(2);
        steps.Op(SessionOp::QueryByContent).Arg(0xFF).Arg(0).Op(SessionOp::WalkRecords).Arg(3);
        steps.Op(SessionOp::DeleteRecord).Identity(Sid(0x10)).Arg(2);
        steps.Op(SessionOp::Detach);
        seeds["enroll_identify_verify_delete"] = steps.Input();
    }
    {
        Steps steps = Attached();
        Enroll(steps, SecureId(0x40), true);
        steps.Capture(kIdentify).Op(SessionOp::IdentifyAuthenticated).Arg(32);
        for (uint8_t i = 0; i < 32; ++i) {
            steps.Arg(i);
        }
        seeds["authenticated_enroll_identify"] = steps.Input();
    }
    {
        // A capture that the driver answers later: cancelled once, then waited for.
        Steps steps;
        steps.Op(SessionOp::Attach).Op(SessionOp::Activate);
        // AnsweringDriver holds an overlapped capture that is answered later, so Cancel finds it
        // pending and ends it with ERROR_OPERATION_ABORTED. The second capture is left alone and
        // gets its scripted answer.
        steps.Op(SessionOp::StartCapture).Arg(kIdentify).Op(SessionOp::Cancel);
        steps.Op(SessionOp::FinishCapture);
        steps.Op(SessionOp::StartCapture).Arg(kIdentify).Op(SessionOp::CaptureArrives);
        steps.Op(SessionOp::FinishCapture).Op(SessionOp::PushToEngine).Arg(kIdentify).Arg(0x20);
        steps.Op(SessionOp::ExportSensorData).Op(SessionOp::Identify);
        ScriptedAnswer typical;
        // With no bytes of its own this is the typical answer unchanged, spelled 08 00 00 00 00:
        // flags, offset 0, length 0. The later copy differs only in its first byte, 09.
        typical.typicalBase = true;
        ScriptedAnswer later = typical;
        later.later = true;
        // Attach (engine and storage ask for the enrollment parameters), the
        // attributes, then the two captures, each answered later.
        seeds["capture_later_cancel"] = steps.Input({typical, typical, typical, later, later});
    }
    {
        // A capture whose answer claims more bytes than the buffer holds.
        Steps steps;
        steps.Op(SessionOp::Attach).Op(SessionOp::Activate).Capture(kIdentify);
        ScriptedAnswer typical;
        typical.typicalBase = true;
        ScriptedAnswer overlong = typical;
        // Only the count is false; the data is still the typical answer, cut to the buffer. The
        // script reads 0C, then 00 10 00 00 for 4096, then a zero offset and length. The three
        // typical answers before it keep the count from reaching an earlier request.
        overlong.ownCount = true;
        overlong.count = 4096;
        seeds["capture_count_past_buffer"] = steps.Input({typical, typical, typical, overlong});
    }
    {
        Steps steps;
        steps.Op(SessionOp::Attach).Op(SessionOp::Activate);
        steps.Op(SessionOp::QueryStatus).Op(SessionOp::Reset).Op(SessionOp::SetMode).Arg(1);
        // Adapter, privileged, code index, send size, receive size.
        steps.Op(SessionOp::ControlUnit).Arg(0).Arg(1).Arg(2).Arg(0).Arg(32);  // version
        // A send size other than 0 is followed by that many bytes, then by the receive size: here
        // size 1, the byte 1, and 4 to receive.
        steps.Op(SessionOp::ControlUnit).Arg(0).Arg(1).Arg(1).Arg(1).Arg(1).Arg(4);
        steps.Op(SessionOp::ControlUnit).Arg(1).Arg(1).Arg(3).Arg(0).Arg(8);  // identify time
        steps.Op(SessionOp::ControlUnit).Arg(1).Arg(1).Arg(5).Arg(4);         // firmware
        steps.Arg(1).Arg(2).Arg(3).Arg(4).Arg(0);
        steps.Op(SessionOp::ControlUnit).Arg(2).Arg(0).Arg(8).Arg(0).Arg(3);
        steps.Op(SessionOp::PowerChange).Arg(0).Op(SessionOp::PowerChange).Arg(3);
        steps.Op(SessionOp::ConnectSecure).Arg(1).Arg(0);
        steps.Op(SessionOp::EngineQueries).Op(SessionOp::EnrollmentStatus);
        steps.Op(SessionOp::EraseDatabase).Op(SessionOp::Deactivate).Op(SessionOp::Detach);
        seeds["status_control_units_power"] = steps.Input();
    }
    return seeds;
}

// --- fuzz_sample ---

Bytes SampleInput(uint8_t purposeIndex, uint8_t flags, uint8_t acceptStatus, const Bytes& sample,
                  uint32_t claim = 0) {
    Bytes input = {purposeIndex, flags, acceptStatus};
    // Written only with its flag, since the reader would otherwise take these four bytes for the
    // start of the sample. Low byte first, 4000 becomes A0 0F 00 00.
    if ((flags & kSampleClaimSize) != 0) {
        for (int i = 0; i < 4; ++i) {
            input.push_back(static_cast<uint8_t>(claim >> (8 * i)));
        }
    }
    input.insert(input.end(), sample.begin(), sample.end());
    return input;
}

std::map<std::string, Bytes> SampleSeeds() {
    const Bytes good = WellFormedSample(0x20);
    std::map<std::string, Bytes> seeds;
    seeds["identify_good_sample"] = SampleInput(kIdentify, 0, 0, good);
    seeds["enroll_rejected_sample"] = SampleInput(kEnroll, 0, 7, good);
    seeds["bad_capture"] = SampleInput(kVerify, 0, 0, WellFormedSample(1));
    seeds["claims_more_than_sent"] =
        SampleInput(kIdentify, kSampleClaimSize | kSampleCountClaim, 0, good, 4000);
    Bytes longer = good;
    // The padding leaves the block table describing the shorter sample until kSampleFixBlocks has
    // it fitted. The good sample must stay under 200 bytes, or resize would cut it instead.
    longer.resize(200, 0xAB);
    seeds["blocks_fitted_to_long_sample"] = SampleInput(kIdentify, kSampleFixBlocks, 0, longer);
    return seeds;
}

// --- fuzz_database ---

constexpr std::array<uint8_t, 16> kThisHost = {0x51, 0x6f, 0x72, 0x48, 1, 2,  3,  4,
                                               5,    6,    7,    8,    9, 10, 11, 12};
// Must differ from kThisHost, which DatabaseInput writes as the running host, or slot 1 of the
// first database seed would no longer be another host's template.
constexpr std::array<uint8_t, 16> kOtherHost = {0x0a, 0x7e, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc,
                                                0xde, 0xf0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab};

// The 32-byte value a SID identity has on the chip and in a slot.
std::array<uint8_t, 32> SidValue(uint8_t first) {
    std::array<uint8_t, 32> value{};
    for (uint8_t i = 0; i < 28; ++i) {
        value[i] = static_cast<uint8_t>(first + i);
    }
    return value;
}

// Writes one slot in place, so the table must already hold slot + 1 entries of entrySize bytes.
// The value fills bytes 3 to 34 and byte 35 is left as it was. The host fills bytes 36 to 51 of
// the larger layout and is ignored for the smaller.
void ChipEntry(Bytes& table, size_t slot, size_t entrySize, uint8_t subFactor,
               const std::array<uint8_t, 32>& value, const std::array<uint8_t, 16>& host) {
    uint8_t* entry = table.data() + slot * entrySize;
    entry[0] = 1;
    entry[1] = 0;  // SID
    entry[2] = subFactor;
    std::memcpy(entry + 3, value.data(), value.size());
    if (entrySize == kChipEntryWithHostSize) {
        std::memcpy(entry + 36, host.data(), host.size());
    }
}

// Records are 124 bytes, so slot 3 starts at 372. Byte 3 is the length of the 32-byte value field
// that follows it; byte 36 is a second length, before the same 28 bytes without padding. Bytes 65
// to 123 stay as the caller made them.
void DatabaseRecord(Bytes& file, size_t slot, uint8_t subFactor,
                    const std::array<uint8_t, 32>& value) {
    uint8_t* record = file.data() + slot * 124;
    record[0] = 1;
    record[1] = 0;  // SID
    record[2] = subFactor;
    record[3] = 28;
    std::memcpy(record + 4, value.data(), value.size());
    record[36] = 28;
    std::memcpy(record + 37, value.data(), 28);
}

// The table has no length in the input, so its entries must be kChipEntryWithHostSize long with
// hostFlag and kChipEntrySize long without it. The steps have none either and must stay last.
Bytes DatabaseInput(bool hostFlag, const Bytes& table, const Bytes& file, const Bytes& steps) {
    Bytes input = {3, 10, static_cast<uint8_t>(hostFlag ? 1 : 0)};
    input.insert(input.end(), kThisHost.begin(), kThisHost.end());
    input.push_back(0);  // secure mode
    input.push_back(0);  // no injected faults
    input.insert(input.end(), table.begin(), table.end());
    // Low byte first: ten records are 1240 bytes, written D8 04. For an empty file this is 00 00
    // and the steps follow at once.
    input.push_back(static_cast<uint8_t>(file.size()));
    input.push_back(static_cast<uint8_t>(file.size() >> 8));
    input.insert(input.end(), file.begin(), file.end());
    input.insert(input.end(), steps.begin(), steps.end());
    return input;
}

Bytes Op(DatabaseOp op) {
    return {static_cast<uint8_t>(op)};
}

// Taking the left side by value extends a copy, so walk and add stay unchanged and can be used in
// several seeds.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes IdentityBytes(const WINBIO_IDENTITY& identity) {
    Bytes out;
    WriteIdentity(out, identity);
    return out;
}

std::map<std::string, Bytes> DatabaseSeeds() {
    std::map<std::string, Bytes> seeds;
    const Bytes walk =
        Op(DatabaseOp::QueryByContent) + Bytes{0xFF, 0} + Op(DatabaseOp::WalkRecords) + Bytes{5};
    // The planted entries and records are SIDs, so this GUID matches none of them. The two strings
    // each have their length first: 3 for blb, 2 for py.
    const Bytes add = Op(DatabaseOp::AddRecord) + IdentityBytes(Guid()) +
                      Bytes{6, 0, 3, 'b', 'l', 'b', 2, 'p', 'y'};
    // The SID and the 2 are those planted in slot 0 of both table and file below, so the query and
    // the delete name a record that has its template.
    const Bytes byJoe = IdentityBytes(Sid(0x10)) + Bytes{2};
    {
        // This host's template with its record, another host's template, this
        // host's template without a record (deleted at open), a record without
        // a template (cleared at open).
        Bytes table(10 * kChipEntryWithHostSize, 0);
        ChipEntry(table, 0, kChipEntryWithHostSize, 2, SidValue(0x10), kThisHost);
        ChipEntry(table, 1, kChipEntryWithHostSize, 1, SidValue(0x30), kOtherHost);
        ChipEntry(table, 2, kChipEntryWithHostSize, 7, SidValue(0x50), kThisHost);
        Bytes file(10 * 124, 0);
        DatabaseRecord(file, 0, 2, SidValue(0x10));
        DatabaseRecord(file, 3, 9, SidValue(0x70));
        const Bytes steps = walk + add + walk + Op(DatabaseOp::QueryBySubject) + byJoe +
                            Op(DatabaseOp::WalkRecords) + Bytes{2} + Op(DatabaseOp::DeleteRecord) +
                            byJoe + Op(DatabaseOp::DatabaseSize) + Op(DatabaseOp::Close) +
                            Op(DatabaseOp::Open);
        seeds["host_uuids_reconciled_records"] = DatabaseInput(true, table, file, steps);
    }
    {
        Bytes table(10 * kChipEntrySize, 0);
        ChipEntry(table, 4, kChipEntrySize, 3, SidValue(0x20), kThisHost);
        Bytes file(500, 0);  // four whole slots and part of a fifth
        // The matching template is in slot 4 of the table and this record in slot 1 of the file,
        // so they agree by SID and sub-factor, not by position.
        DatabaseRecord(file, 1, 3, SidValue(0x20));
        seeds["short_file_no_host_uuids"] =
            DatabaseInput(false, table, file, walk + add + Op(DatabaseOp::Reattach) + walk);
    }
    {
        // With a blank table and no file bytes, the add supplies the only record for Erase to
        // remove before the last walk.
        Bytes table(10 * kChipEntrySize, 0);
        seeds["empty_file_erase_create"] = DatabaseInput(
            false, table, {},
            add + walk + Op(DatabaseOp::Erase) + Op(DatabaseOp::Create) + Bytes{2} + walk);
    }
    return seeds;
}

bool WriteOrCheck(const fs::path& folder, const std::string& name, const Bytes& bytes, bool check) {
    const fs::path path = folder / name;
    if (check) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as empty, and no seed is empty, so a missing file is
        // reported as a mismatch too. The extra parentheses keep this from being parsed as a
        // function declaration.
        const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (stored != bytes) {
            std::fprintf(stderr, "%s is not what fuzz_seeds writes\n", path.c_str());
            return false;
        }
        return true;
    }
    fs::create_directories(folder);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder> [--check]\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1];
    // Checking needs the exact word as the second argument; with anything else there, the files
    // are written.
    const bool check = argc > 2 && std::strcmp(argv[2], "--check") == 0;
    const std::map<std::string, std::map<std::string, Bytes>> targets = {
        {"fuzz_driver", DriverSeeds()},
        {"fuzz_sample", SampleSeeds()},
        {"fuzz_database", DatabaseSeeds()}};
    bool ok = true;
    for (const auto& [target, seeds] : targets) {
        for (const auto& [name, bytes] : seeds) {
            // The call stands left of && so that it runs for each seed even after a mismatch; the
            // other way round, the first failure would skip the rest.
            ok = WriteOrCheck(corpus / target, name, bytes, check) && ok;
        }
    }
    return ok ? 0 : 1;
}
