// Keeps exceptions inside the adapter: the framework calls the interface table
// from C, and an exception reaching it would end the service. Every slot runs
// its body through GuardSlot, or sits in its table as Guarded<Slot>.
#pragma once

#include <new>

#include "win32.h"

// Runs `body` (returning an HRESULT); an allocation failure becomes
// E_OUTOFMEMORY, anything else thrown E_UNEXPECTED.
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

template <auto Slot>
struct SlotGuard;

template <typename... Args, HRESULT (*Slot)(Args...)>
struct SlotGuard<Slot> {
    static HRESULT WINAPI Call(Args... args) noexcept {
        return GuardSlot([&] { return Slot(args...); });
    }
};

// The guarded entry point of `Slot`, for an interface table.
template <auto Slot>
inline constexpr auto Guarded = &SlotGuard<Slot>::Call;

// HRESULTs are printed with %#x.
inline unsigned HrText(HRESULT hr) {
    return static_cast<unsigned>(hr);
}
