/*
 * Stands in for a storage adapter with a table whose one filled slot, AddRecord, copies the
 * record's fields into a list and returns a preset result. Install hands the pipeline raw pointers
 * to the recorder and its table, so the recorder must stay alive and in place while that pipeline
 * is used.
 */
#include "recording_storage.h"

#include <cstring>

namespace enginetest {

RecordingStorage::RecordingStorage() {
    std::memset(&m_table, 0, sizeof(m_table));
    m_table.Version = {5, 0};
    m_table.Type = WINBIO_ADAPTER_TYPE_STORAGE;
    m_table.Size = sizeof(m_table);
    m_table.AddRecord = &RecordingStorage::AddRecord;
}

void RecordingStorage::Install(WINBIO_PIPELINE* pipeline) {
    pipeline->StorageInterface = &m_table;
    pipeline->StorageContext = reinterpret_cast<PWINIBIO_STORAGE_CONTEXT>(this);
}

HRESULT WINAPI RecordingStorage::AddRecord(PWINBIO_PIPELINE Pipeline,
                                           PWINBIO_STORAGE_RECORD Record) {
    auto* self = reinterpret_cast<RecordingStorage*>(Pipeline->StorageContext);
    RecordedAdd add;
    add.identityPointer = Record->Identity;
    if (Record->Identity != nullptr) {
        // Copied by value because the caller's identity may be gone when a test looks; the blob
        // pointers are kept as bare addresses.
        add.identity = *Record->Identity;
    }
    add.subFactor = Record->SubFactor;
    add.indexVector = Record->IndexVector;
    add.indexElementCount = Record->IndexElementCount;
    add.templateBlob = Record->TemplateBlob;
    add.templateBlobSize = Record->TemplateBlobSize;
    add.payloadBlob = Record->PayloadBlob;
    add.payloadBlobSize = Record->PayloadBlobSize;
    self->adds.push_back(add);
    return self->result;
}

}  // namespace enginetest
