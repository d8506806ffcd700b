// Wraps a slot so that no C++ exception crosses into the caller: the framework
// calls the interface table from C, and an exception there would end the process.
#pragma once

#include <new>

#include "win32.h"

template <auto Slot>
struct SlotGuard;

template <typename... Args, HRESULT (*Slot)(Args...)>
struct SlotGuard<Slot> {
    static HRESULT WINAPI Call(Args... args) noexcept {
        try {
            return Slot(args...);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
};

// The guarded entry point of `Slot`, for the interface table.
template <auto Slot>
inline constexpr auto Guarded = &SlotGuard<Slot>::Call;
