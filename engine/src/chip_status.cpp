#include "chip_status.h"

#include "foundation/messages.h"

bool ChipRejectedCapture(uint8_t status, WINBIO_REJECT_DETAIL* rejectDetail) {
    if (status >= WINBIO_FP_TOO_HIGH && status <= WINBIO_FP_MERGE_FAILURE) {
        *rejectDetail = status;
        return true;
    }
    if (status == kChipStatusSkewed) {
        *rejectDetail = WINBIO_FP_TOO_SKEWED;
        return true;
    }
    return false;
}
