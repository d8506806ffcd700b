// One capture cycle on a pipeline, as the service's capture cycle runs it on
// one thread, for the callers that drive the slots themselves.
#pragma once

#include <chrono>

#include "wbf.h"

namespace qorhost {

// Where a capture cycle stopped and with what.
struct CaptureOutcome {
    const char* stage = "";  // the slot that gave `result`
    HRESULT result = S_OK;
    WINBIO_REJECT_DETAIL rejectDetail = 0;
};

// StartCapture, the wait on its event, FinishCapture and PushDataToEngine, as
// the service's capture cycle runs them on one thread; a capture that does not
// complete within `timeout` is cancelled and finished.
CaptureOutcome CaptureAndPush(WINBIO_PIPELINE* pipeline, WINBIO_BIR_PURPOSE purpose,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace qorhost
