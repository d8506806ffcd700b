// How every client operation reaches the unit: on its control thread, after
// any idle capture of the system pool is ended, only on a created unit with
// an open session.
#pragma once

#include "service/service_unit.h"

namespace qorservice {

template <typename Outcome, typename Work>
Outcome ServiceUnit::Operation(Work&& work) {
    if (m_control == nullptr) {
        Outcome refused{};
        refused.result = WINBIO_E_INVALID_DEVICE_STATE;
        return refused;
    }
    return m_control->Run([this, &work]() -> Outcome {
        if (!BeginOperation()) {
            Outcome refused{};
            refused.result = WINBIO_E_INVALID_DEVICE_STATE;
            return refused;
        }
        Outcome outcome = work();
        EndOperation();
        return outcome;
    });
}

// An operation whose outcome is a bare HRESULT.
struct ResultOnly {
    HRESULT result = S_OK;
};

}  // namespace qorservice
