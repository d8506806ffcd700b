// fuzz_database: the input is a database file and a chip whose template table
// also comes from the input. The file is loaded through OpenDatabase, which
// reconciles it with the chip, then both queries, the record cursor, AddRecord,
// DeleteRecord, create, erase and reopen run over it in the input's order.
// After every reconciliation that succeeded without an injected fault the file
// and the chip must stand for the same templates of this host.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "database_script.h"
#include "foundation/ioctl_codes.h"
#include "storage_context.h"
#include "support/adapter_tables.h"
#include "support/answering_driver.h"
#include "support/record_steps.h"
#include "support/fuzz_folder.h"
#include "support/fuzz_input.h"
#include "support/identity_script.h"

namespace {

constexpr int kMaximumSteps = 32;
// CheckReconciled divides the loaded database by this size, so it has to match the size of the
// records the storage adapter keeps; another value would compare bytes from the middle of a
// record.
constexpr size_t kSlotSize = 124;
constexpr size_t kKeyOffsetInSlot = 1;  // IdentityType, SubFactor, then IdentitySize...
// The 32 compared bytes start at 4 in a slot but at 3 in a chip entry. SameTemplate leaves the
// slot's byte 3 out, since the entry has no counterpart for it.
constexpr size_t kSlotValueOffset = 4;

// The chip as the storage adapter sees it through the driver.
class ScriptedChip {
  public:
    // The reads below fix the layout of the chip's part of the input: three bytes, 16 bytes of
    // host UUID, two bytes, then the table. Reordering them changes what existing inputs mean. The
    // enrollment count and the number of fingers are read separately, so the chip may report two
    // numbers that disagree.
    explicit ScriptedChip(FuzzInput& input) {
        m_enrollCount = input.Byte();
        m_fingers = input.Byte();
        m_hostFlag = input.Byte() & 1;
        input.Fill(m_hostUuid.data(), m_hostUuid.size());
        m_secureMode = input.Byte();
        m_failEvery = input.Byte();
        // EntrySize depends on m_hostFlag and m_fingers gives the number of entries, so both must
        // be read before this. With 10 fingers the table is 10 entries long, and with 0 it is
        // empty.
        m_table.resize(m_fingers * EntrySize());
        input.Fill(m_table.data(), m_table.size());
    }

    DriverAnswer Answer(const WINPLAT_IO_REQUEST& request) {
        DriverAnswer answer;
        // Zero turns faults off and leaves the counter alone; 1 fails every request, and 3 fails
        // the third, sixth, ninth and so on. m_faulted is never cleared, so one injected failure
        // makes CheckReconciled return early for the rest of the session.
        if (m_failEvery != 0 && ++m_requests % m_failEvery == 0) {
            m_faulted = true;
            answer.error = ERROR_GEN_FAILURE;
            return answer;
        }
        switch (request.IoControlCode) {
            case IOCTL_VENDOR_GETENROLLNUM:
                answer.bytes = {m_enrollCount, m_fingers, m_hostFlag};
                break;
            case IOCTL_VENDOR_GETHOSTUUID:
                answer.bytes.assign(m_hostUuid.begin(), m_hostUuid.end());
                break;
            case IOCTL_VENDOR_GETFWTEMPLATE:
                answer.bytes = m_table;
                break;
            case IOCTL_VENDOR_NOTIFYSENSORMODE:
                answer.bytes = {m_secureMode};
                break;
            case IOCTL_VENDOR_DELETERECORD:
                // The slot number is the first input byte, so a request without one is refused
                // before the pointer is read. This refusal, like the one for an unknown code,
                // doesn't set m_faulted, so CheckReconciled stays in force.
                if (request.InputBufferLength < 1 || request.InputBuffer == nullptr) {
                    answer.error = ERROR_INVALID_PARAMETER;
                } else {
                    Delete(*static_cast<const uint8_t*>(request.InputBuffer));
                }
                break;
            default:
                answer.error = ERROR_INVALID_FUNCTION;
                break;
        }
        return answer;
    }

    bool Faulted() const { return m_faulted; }
    uint8_t Fingers() const { return m_fingers; }
    bool HostFlag() const { return m_hostFlag != 0; }
    size_t EntrySize() const { return m_hostFlag ? kChipEntryWithHostSize : kChipEntrySize; }
    const uint8_t* Entry(size_t i) const { return m_table.data() + i * EntrySize(); }
    // An entry counts when its first byte is 1. With the host flag on it must also carry this
    // chip's host UUID in the 16 bytes at offset 36, so templates of other hosts are left out of
    // both loops in CheckReconciled.
    bool OfThisHost(size_t i) const {
        const uint8_t* entry = Entry(i);
        return entry[0] == 1 &&
               (!m_hostFlag || std::memcmp(entry + 36, m_hostUuid.data(), 16) == 0);
    }

  private:
    // Entries are zeroed in place, so the others keep their slot numbers and a wiped one fails the
    // first-byte test of OfThisHost. 0xFF wipes the templates of this host only; it can't also be
    // an index, since m_fingers is at most 255 and i stops at 254. Any other number at or past
    // m_fingers changes nothing.
    void Delete(uint8_t slot) {
        for (size_t i = 0; i < m_fingers; ++i) {
            if ((slot == 0xFF && OfThisHost(i)) || i == slot) {
                std::fill_n(m_table.begin() + i * EntrySize(), EntrySize(), 0);
            }
        }
    }

    uint8_t m_enrollCount = 0;
    uint8_t m_fingers = 0;
    uint8_t m_hostFlag = 0;
    std::array<uint8_t, 16> m_hostUuid{};
    uint8_t m_secureMode = 0;
    uint8_t m_failEvery = 0;
    unsigned m_requests = 0;
    bool m_faulted = false;
    std::vector<uint8_t> m_table;
};

bool SameTemplate(const uint8_t* entry, const uint8_t* slot) {
    return entry[1] == slot[kKeyOffsetInSlot] && entry[2] == slot[kKeyOffsetInSlot + 1] &&
           std::memcmp(entry + 3, slot + kSlotValueOffset, 32) == 0;
}

// After a reconciliation: each record has a template of this host on the chip,
// and each template of this host has a slot in the file standing for it.
void CheckReconciled(const ScriptedChip& chip, const WINIBIO_STORAGE_CONTEXT& context) {
    if (chip.Faulted() || context.m_Fingers != chip.Fingers() ||
        (context.m_bHostUuid != 0) != chip.HostFlag()) {
        return;  // the adapter works with another view of the chip
    }
    // The division rounds down, so trailing bytes too few for a whole slot are ignored: 300 bytes
    // give two slots, with 52 bytes left over.
    const size_t slots = context.m_DatabaseSize / kSlotSize;
    for (size_t j = 0; j < slots; ++j) {
        const uint8_t* slot = context.m_Database + j * kSlotSize;
        bool found = slot[0] != 1;
        for (size_t i = 0; i < chip.Fingers() && !found; ++i) {
            found = chip.OfThisHost(i) && SameTemplate(chip.Entry(i), slot);
        }
        if (!found) {
            std::fprintf(stderr, "database slot %zu kept without a template of this host\n", j);
            std::abort();
        }
    }
    for (size_t i = 0; i < chip.Fingers(); ++i) {
        bool found = !chip.OfThisHost(i);
        for (size_t j = 0; j < slots && !found; ++j) {
            found = SameTemplate(chip.Entry(i), context.m_Database + j * kSlotSize);
        }
        if (!found) {
            std::fprintf(stderr, "chip slot %zu kept without a database slot\n", i);
            std::abort();
        }
    }
}

// Member order matters: m_chip takes its bytes from the input before the constructor body reads
// the file, and it is declared ahead of m_driver, whose callback uses it, so it is destroyed
// later. The callback holds this, which is why the class can't be copied.
class DatabaseSession {
  public:
    explicit DatabaseSession(FuzzInput& input)
        : m_input(input),
          m_chip(input),
          m_driver([this](const WINPLAT_IO_REQUEST& request) { return m_chip.Answer(request); }),
          m_path(FreshDatabasePath("database.db")) {
        std::vector<uint8_t> file = input.Bytes(input.U16());
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before OpenDatabase reads the file. The path is narrowed one character at a time,
        // which works only while it stays ASCII.
        std::ofstream(std::string(m_path.begin(), m_path.end()), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        m_pipeline.SensorHandle = m_driver.Handle();
        m_pipeline.EngineHandle = INVALID_HANDLE_VALUE;  // as the service hands it over
        m_pipeline.StorageHandle = INVALID_HANDLE_VALUE;
        m_pipeline.StorageInterface = &StorageTable();
    }
    ~DatabaseSession() {
        if (m_pipeline.StorageContext != nullptr) {
            Storage().Detach(P());
        }
    }
    DatabaseSession(const DatabaseSession&) = delete;
    DatabaseSession& operator=(const DatabaseSession&) = delete;

    void Run() {
        if (FAILED(Storage().Attach(P()))) {
            return;
        }
        Open();
        for (int step = 0; step < kMaximumSteps && !m_input.Empty(); ++step) {
            Step(static_cast<DatabaseOp>(m_input.Byte() % static_cast<uint8_t>(DatabaseOp::Count)));
        }
    }

  private:
    WINBIO_PIPELINE* P() { return &m_pipeline; }
    const WINBIO_STORAGE_INTERFACE& Storage() { return StorageTable(); }

    void Open() {
        // Only S_OK leads to the check. Any other result, even another success code, is not taken
        // as a promise that file and chip agree.
        if (Storage().OpenDatabase(P(), &m_id, m_path.c_str(), L"") == S_OK &&
            m_pipeline.StorageContext != nullptr) {
            CheckReconciled(m_chip, *m_pipeline.StorageContext);
        }
    }

    void AddRecord() {
        WINBIO_IDENTITY identity = ReadIdentity(m_input);
        WINBIO_STORAGE_RECORD record{};
        record.Identity = &identity;
        record.SubFactor = m_input.Byte();
        std::array<ULONG, 6> vector{};
        // The remainder keeps the count within the array, from 0 to 6: a byte of 13 gives 6 and 14
        // gives 0. The same count bounds the Fill below.
        record.IndexElementCount = m_input.Byte() % (vector.size() + 1);
        m_input.Fill(vector.data(), record.IndexElementCount * sizeof(ULONG));
        record.IndexVector = record.IndexElementCount == 0 ? nullptr : vector.data();
        // Blobs up to 32 bytes: a slot has room for 20.
        std::vector<uint8_t> templateBlob = m_input.Bytes(m_input.Byte() % 33);
        std::vector<uint8_t> payloadBlob = m_input.Bytes(m_input.Byte() % 33);
        record.TemplateBlob = templateBlob.empty() ? nullptr : templateBlob.data();
        record.TemplateBlobSize = templateBlob.size();
        record.PayloadBlob = payloadBlob.empty() ? nullptr : payloadBlob.data();
        record.PayloadBlobSize = payloadBlob.size();
        Storage().AddRecord(P(), &record);
    }

    void Step(DatabaseOp op) {
        switch (op) {
            case DatabaseOp::Open:
                Open();
                break;
            case DatabaseOp::QueryBySubject:
                fuzzsteps::QueryBySubject(Storage(), P(), m_input);
                break;
            case DatabaseOp::DeleteRecord:
                fuzzsteps::DeleteRecord(Storage(), P(), m_input);
                break;
            case DatabaseOp::QueryByContent:
                fuzzsteps::QueryByContent(Storage(), P(), m_input);
                break;
            case DatabaseOp::WalkRecords:
                fuzzsteps::WalkRecords(Storage(), P(), m_input);
                break;
            case DatabaseOp::AddRecord:
                AddRecord();
                break;
            case DatabaseOp::DatabaseSize:
                fuzzsteps::DatabaseSize(Storage(), P());
                break;
            case DatabaseOp::Create: {
                WINBIO_UUID format{};
                Storage().CreateDatabase(P(), &m_id, WINBIO_TYPE_FINGERPRINT, &format,
                                         m_path.c_str(), L"", m_input.Byte() % 6, 0);
                break;
            }
            case DatabaseOp::Erase:
                Storage().EraseDatabase(P(), &m_id, m_path.c_str(), L"");
                break;
            case DatabaseOp::Close:
                Storage().CloseDatabase(P());
                break;
            // An op with no case of its own, including one newly added to DatabaseOp, lands here.
            // The new Attach may fail; the steps go on regardless, and the destructor detaches
            // only if a context is there.
            default:
                Storage().Detach(P());
                Storage().Attach(P());
                break;
        }
    }

    FuzzInput& m_input;
    ScriptedChip m_chip;
    AnsweringDriver m_driver;
    std::wstring m_path;
    WINBIO_UUID m_id = {0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 1}};
    WINBIO_PIPELINE m_pipeline{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzFolder();
    FuzzInput input(data, size);
    {
        DatabaseSession session(input);
        session.Run();
    }  // detached before the sinks go
    ForgetLogSinks();
    return 0;
}
