// A storage interface table of the tests' own whose AddRecord records what the
// engine hands it and answers a chosen HRESULT. The pipeline's StorageContext
// carries the recorder, so AddRecord needs no global state.
#pragma once

#include <vector>

#include "wbf.h"

namespace enginetest {

struct RecordedAdd {
    PWINBIO_IDENTITY identityPointer = nullptr;
    WINBIO_IDENTITY identity = {};  // copied during the call
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    PULONG indexVector = nullptr;
    SIZE_T indexElementCount = 0;
    PUCHAR templateBlob = nullptr;
    SIZE_T templateBlobSize = 0;
    PUCHAR payloadBlob = nullptr;
    SIZE_T payloadBlobSize = 0;
};

class RecordingStorage {
  public:
    RecordingStorage();
    // Points the pipeline's storage interface and context at this recorder.
    void Install(WINBIO_PIPELINE* pipeline);

    HRESULT result = S_OK;  // what AddRecord answers
    std::vector<RecordedAdd> adds;

  private:
    static HRESULT WINAPI AddRecord(PWINBIO_PIPELINE Pipeline, PWINBIO_STORAGE_RECORD Record);
    WINBIO_STORAGE_INTERFACE m_table;
};

}  // namespace enginetest
