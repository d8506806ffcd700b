// Keeps C++ exceptions inside the library: every exported call that may
// allocate or lock runs its body through GuardedCall, so a failure becomes a
// Win32 result instead of unwinding into C callers.
#pragma once

#include <new>
#include <utility>

#include "win32.h"

namespace winplat {

template <class Result, class Body>
Result GuardedCall(Result onFailure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
    }
    return onFailure;
}

}  // namespace winplat
