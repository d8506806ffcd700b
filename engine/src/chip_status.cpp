/*
 * Sorts the chip's status byte into outcomes, testing for a rejected capture first; a match comes
 * back as an empty optional, which separates "read the answer" from a finished S_OK.
 */
#include "chip_status.h"

#include "engine_log.h"
#include "foundation/messages.h"

bool ChipRejectedCapture(uint8_t status, WINBIO_REJECT_DETAIL* rejectDetail) {
    // Codes in this range already equal the reject details, so status 3 becomes detail 3. When the
    // function returns false, the detail is left untouched.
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

std::optional<HRESULT> IdentifyStatusResult(uint8_t status, WINBIO_REJECT_DETAIL* rejectDetail,
                                            const char* function) {
    if (ChipRejectedCapture(status, rejectDetail)) {
        return WINBIO_E_BAD_CAPTURE;
    }
    if (status == kChipStatusNoMatch) {
        return WINBIO_E_UNKNOWN_ID;
    }
    if (status != kChipStatusMatched) {
        QLOG(LOG_LEVEL_TRACE, function, "Identify Match Succeed");
        return S_OK;
    }
    return std::nullopt;
}
