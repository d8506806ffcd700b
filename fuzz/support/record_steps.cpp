/*
 * Turns fuzz bytes into calls through the storage interface: subject and content queries, deletes,
 * a cursor walk, and size and count requests. The steps that take an input read their arguments
 * from it before the storage call that uses them, so the order of reads fixes how an input is
 * spelled. WalkRecords passes the records it fetches to ReadLentRecord, which touches the memory
 * they point to. A failing status does not end a step.
 */
#include "support/record_steps.h"

#include <array>

#include "support/identity_script.h"

namespace fuzzsteps {

namespace {

void ReadLentRecord(const WINBIO_STORAGE_RECORD& record) {
    // Volatile keeps the compiler from dropping reads whose sum nobody uses.
    volatile uint8_t sink = 0;
    if (record.Identity != nullptr) {
        // Reading the last byte is enough to reach the far end of the structure.
        sink =
            sink + reinterpret_cast<const uint8_t*>(record.Identity)[sizeof(WINBIO_IDENTITY) - 1];
    }
    // A null pointer skips the loop whatever the count says; the blobs below follow the same rule.
    for (SIZE_T k = 0; record.IndexVector != nullptr && k < record.IndexElementCount; ++k) {
        sink = sink + static_cast<uint8_t>(record.IndexVector[k]);
    }
    for (SIZE_T k = 0; record.TemplateBlob != nullptr && k < record.TemplateBlobSize; ++k) {
        sink = sink + record.TemplateBlob[k];
    }
    for (SIZE_T k = 0; record.PayloadBlob != nullptr && k < record.PayloadBlobSize; ++k) {
        sink = sink + record.PayloadBlob[k];
    }
}

}  // namespace

void QueryBySubject(const WINBIO_STORAGE_INTERFACE& storage, PWINBIO_PIPELINE pipeline,
                    FuzzInput& input) {
    WINBIO_IDENTITY identity = ReadIdentity(input);
    const WINBIO_BIOMETRIC_SUBTYPE subFactor = input.Byte();
    storage.QueryBySubject(pipeline, &identity, subFactor);
}

void DeleteRecord(const WINBIO_STORAGE_INTERFACE& storage, PWINBIO_PIPELINE pipeline,
                  FuzzInput& input) {
    WINBIO_IDENTITY identity = ReadIdentity(input);
    const WINBIO_BIOMETRIC_SUBTYPE subFactor = input.Byte();
    storage.DeleteRecord(pipeline, &identity, subFactor);
}

void QueryByContent(const WINBIO_STORAGE_INTERFACE& storage, PWINBIO_PIPELINE pipeline,
                    FuzzInput& input) {
    const WINBIO_BIOMETRIC_SUBTYPE subFactor = input.Byte();
    std::array<ULONG, 6> vector{};
    // Gives 0 to 6: a byte of 13 yields 6, and 14 yields 0.
    const size_t count = input.Byte() % (vector.size() + 1);
    input.Fill(vector.data(), count * sizeof(ULONG));
    storage.QueryByContent(pipeline, subFactor, count == 0 ? nullptr : vector.data(), count);
}

void WalkRecords(const WINBIO_STORAGE_INTERFACE& storage, PWINBIO_PIPELINE pipeline,
                 FuzzInput& input) {
    const int records = input.Byte() % 12;
    storage.FirstRecord(pipeline);
    for (int i = 0; i < records; ++i) {
        // A new record on each turn keeps pointers of the previous one from being read again.
        WINBIO_STORAGE_RECORD record{};
        if (SUCCEEDED(storage.GetCurrentRecord(pipeline, &record))) {
            ReadLentRecord(record);
        }
        // Advances even after a failed fetch, so the walk can go on past the last record.
        storage.NextRecord(pipeline);
    }
}

void DatabaseSize(const WINBIO_STORAGE_INTERFACE& storage, PWINBIO_PIPELINE pipeline) {
    SIZE_T available = 0;
    SIZE_T total = 0;
    storage.GetDatabaseSize(pipeline, &available, &total);
    // Reuses total as the count's output; neither value is read afterwards.
    storage.GetRecordCount(pipeline, &total);
}

}  // namespace fuzzsteps
