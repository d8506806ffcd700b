#include "ntstatus_of.h"

#include <cstdio>
#include <cstdlib>

#include "ntstatus_map.h"

namespace winplat::shim {
namespace {

using NtToDos = ULONG(WINAPI*)(LONG);

NtToDos SystemMapping() {
    static const NtToDos mapping = reinterpret_cast<NtToDos>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlNtStatusToDosError")));
    return mapping;
}

}  // namespace

LONG NtStatusOf(DWORD error) {
    const ULONG status = NtStatusOfError(error);
    const NtToDos mapping = SystemMapping();
    if (error != ERROR_SUCCESS &&
        (mapping == nullptr || mapping(static_cast<LONG>(status)) != error)) {
        std::fprintf(stderr,
                     "device shim: the system maps no status back to error %lu (tried 0x%08lx)\n",
                     static_cast<unsigned long>(error), static_cast<unsigned long>(status));
        std::fflush(stderr);
        std::abort();
    }
    return static_cast<LONG>(status);
}

}  // namespace winplat::shim
