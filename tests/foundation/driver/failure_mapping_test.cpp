/*
 * Checks a table of Windows last errors against three mappings to HRESULT: the common one, and the
 * ones for capture and cancel. Most rows agree in all three columns; the others pin down where a
 * variation departs.
 */
#include <gtest/gtest.h>

#include "foundation/driver_request.h"
#include "wbf.h"

namespace {

struct MappingCase {
    DWORD lastError;
    HRESULT common;
    // Differs from common for ERROR_DEVICE_NOT_AVAILABLE alone: 4319 is 0x10DF, which wrapped as a
    // Win32 HRESULT gives 0x800710DF.
    HRESULT capture;
    // Differs for ERROR_NOT_FOUND alone: with no request left to cancel, the cancel counts as done
    // and gives S_OK.
    HRESULT cancel;
};

// One row per last error: the common mapping and its capture and cancel variations.
const MappingCase kCases[] = {
    {ERROR_OPERATION_ABORTED, WINBIO_E_CANCELED, WINBIO_E_CANCELED, WINBIO_E_CANCELED},
    {ERROR_CANCELLED, WINBIO_E_CANCELED, WINBIO_E_CANCELED, WINBIO_E_CANCELED},
    {ERROR_DRIVER_PROCESS_TERMINATED, WINBIO_E_CANCELED, WINBIO_E_CANCELED, WINBIO_E_CANCELED},
    {ERROR_GEN_FAILURE, WINBIO_E_DEVICE_FAILURE, WINBIO_E_DEVICE_FAILURE, WINBIO_E_DEVICE_FAILURE},
    {ERROR_INVALID_FUNCTION, WINBIO_E_DEVICE_FAILURE, WINBIO_E_DEVICE_FAILURE,
     WINBIO_E_DEVICE_FAILURE},
    {ERROR_SUCCESS, WINBIO_E_DEVICE_FAILURE, WINBIO_E_DEVICE_FAILURE, WINBIO_E_DEVICE_FAILURE},
    {ERROR_IO_PENDING, WINBIO_E_DEVICE_FAILURE, WINBIO_E_DEVICE_FAILURE, WINBIO_E_DEVICE_FAILURE},
    {ERROR_DEVICE_NOT_AVAILABLE, WINBIO_E_DEVICE_FAILURE, static_cast<HRESULT>(0x800710DF),
     WINBIO_E_DEVICE_FAILURE},
    {ERROR_NOT_FOUND, WINBIO_E_DEVICE_FAILURE, WINBIO_E_DEVICE_FAILURE, S_OK},
};

TEST(FailureMapping, CommonMappingAndItsVariations) {
    for (const MappingCase& c : kCases) {
        SCOPED_TRACE(c.lastError);
        EXPECT_EQ(MapDriverFailure(c.lastError), c.common);
        EXPECT_EQ(MapCaptureFailure(c.lastError), c.capture);
        EXPECT_EQ(MapCancelFailure(c.lastError), c.cancel);
    }
}

}  // namespace
