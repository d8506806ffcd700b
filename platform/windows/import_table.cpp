/*
 * Walks the PE headers of a module already mapped in memory, finds the import address table slot
 * behind each function name and overwrites it with another address. RedirectImports works in two
 * passes: it first looks every name up in the delay-load table and the import table, and writes
 * only once all have been accepted, so a refused name leaves the table untouched. Failures come
 * back as text built around the module's file name, and an empty string means success.
 */
#include "import_table.h"

#include <cstring>

namespace winplat::shim {
namespace {

template <typename T>
T* At(HMODULE module, DWORD rva) {
    // An RVA counts bytes from the load address, hence the BYTE cast before adding: base
    // 0x10000000 with rva 0x2000 gives 0x10002000.
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

const IMAGE_DATA_DIRECTORY* Directory(HMODULE module, int entry) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    const auto* nt = At<const IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[entry];
    return directory.VirtualAddress == 0 ? nullptr : &directory;
}

bool NamesMatch(HMODULE module, const IMAGE_THUNK_DATA& thunk, const char* name) {
    // An ordinal import holds a number where the others hold the RVA of a name, so it must be
    // ruled out before that field is followed.
    if (IMAGE_SNAP_BY_ORDINAL(thunk.u1.Ordinal)) {
        return false;
    }
    const auto* byName =
        At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(thunk.u1.AddressOfData));
    return std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0;
}

// Whether the delay-load table names `name`.
bool DelayLoads(HMODULE module, const char* name) {
    const IMAGE_DATA_DIRECTORY* directory = Directory(module, IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);
    if (directory == nullptr) {
        return false;
    }
    for (auto* descriptor = At<IMAGE_DELAYLOAD_DESCRIPTOR>(module, directory->VirtualAddress);
         descriptor->DllNameRVA != 0; ++descriptor) {
        for (auto* names = At<IMAGE_THUNK_DATA>(module, descriptor->ImportNameTableRVA);
             names->u1.AddressOfData != 0; ++names) {
            if (NamesMatch(module, *names, name)) {
                return true;
            }
        }
    }
    return false;
}

// The IAT slot of `name`, or null when the import table does not name it.
ULONG_PTR* FindSlot(HMODULE module, const char* name) {
    const IMAGE_DATA_DIRECTORY* found = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (found == nullptr) {
        return nullptr;
    }
    const IMAGE_DATA_DIRECTORY& directory = *found;
    if (directory.VirtualAddress == 0) {
        return nullptr;
    }
    for (auto* descriptor = At<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        // The name table stays as linked; the address table is what the loader bound.
        if (descriptor->OriginalFirstThunk == 0) {
            // Without a separate name table the bound slots hold only addresses, leaving no names
            // to compare.
            continue;
        }
        auto* names = At<IMAGE_THUNK_DATA>(module, descriptor->OriginalFirstThunk);
        auto* slots = At<IMAGE_THUNK_DATA>(module, descriptor->FirstThunk);
        // Both arrays run in parallel, so a match on the third name yields the third slot.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (NamesMatch(module, *names, name)) {
                return reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

}  // namespace

std::string ModuleName(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // The call returns 0 on failure and MAX_PATH when the path was cut off; both give an empty
    // name.
    std::string name(path, length < MAX_PATH ? length : 0);
    const auto slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string RedirectImports(HMODULE module, const std::vector<ImportRedirect>& redirects) {
    std::vector<ULONG_PTR*> slots;
    for (const ImportRedirect& redirect : redirects) {
        if (DelayLoads(module, redirect.name)) {
            return ModuleName(module) + " delay-loads " + redirect.name +
                   ", so its calls cannot be redirected to the simulated device";
        }
        ULONG_PTR* slot = FindSlot(module, redirect.name);
        if (slot == nullptr && redirect.required) {
            return ModuleName(module) + " does not import " + redirect.name +
                   " by name through its import table, so its calls cannot be redirected to the "
                   "simulated device";
        }
        // A missing optional import is stored as null, which keeps slots[i] paired with
        // redirects[i] in the writing pass.
        slots.push_back(slot);
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] == nullptr) {
            continue;
        }
        DWORD protection = 0;
        // The table may sit on a read-only page, where a plain write would fault.
        if (!VirtualProtect(slots[i], sizeof(ULONG_PTR), PAGE_READWRITE, &protection)) {
            return ModuleName(module) + ": its import table cannot be written (error " +
                   std::to_string(GetLastError()) + ")";
        }
        *slots[i] = reinterpret_cast<ULONG_PTR>(redirects[i].target);
        // Puts the earlier protection back; the last argument is needed because VirtualProtect
        // fails without a place for the old value.
        VirtualProtect(slots[i], sizeof(ULONG_PTR), protection, &protection);
    }
    return {};
}

}  // namespace winplat::shim
