// The storage slots over the records, their arguments read from the fuzz
// input: shared by the targets that drive the storage adapter.
#pragma once

#include "support/fuzz_input.h"
#include "wbf.h"

namespace fuzzsteps {

// An identity and a sub-factor from the input, then the query or the delete.
void QueryBySubject(const WINBIO_STORAGE_INTERFACE& storage, PWINBIO_PIPELINE pipeline,
                    FuzzInput& input);
void DeleteRecord(const WINBIO_STORAGE_INTERFACE& storage, PWINBIO_PIPELINE pipeline,
                  FuzzInput& input);
// A sub-factor and up to six index elements (more than a record holds).
void QueryByContent(const WINBIO_STORAGE_INTERFACE& storage, PWINBIO_PIPELINE pipeline,
                    FuzzInput& input);
// The cursor walked over up to 11 records, reading everything each one lends,
// as the service does, so a pointer or size outside the adapter's memory is caught.
void WalkRecords(const WINBIO_STORAGE_INTERFACE& storage, PWINBIO_PIPELINE pipeline,
                 FuzzInput& input);
void DatabaseSize(const WINBIO_STORAGE_INTERFACE& storage, PWINBIO_PIPELINE pipeline);

}  // namespace fuzzsteps
