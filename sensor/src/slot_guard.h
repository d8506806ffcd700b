// Keeps exceptions inside the adapter: every slot runs its body through
// GuardSlot, so nothing thrown below (allocation, locking in the logger)
// reaches the biometric service.
#pragma once

#include <new>

#include "win32.h"

template <typename Body>
HRESULT GuardSlot(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// HRESULTs are printed with %#x.
inline unsigned HrText(HRESULT hr) {
    return static_cast<unsigned>(hr);
}
