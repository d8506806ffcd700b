#include "handle_table.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace winplat {
namespace {

// Handle values are multiples of four, as on Windows, which leaves the low bit
// free for the OVERLAPPED event convention.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 4;

struct HandleTable {
    std::mutex mutex;
    uintptr_t next = kFirstHandle;
    std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>> objects;
};

// Never destroyed: threads may still close handles while the process exits.
HandleTable& Table() {
    static HandleTable& table = *new HandleTable;
    return table;
}

uintptr_t KeyOf(HANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<HandleObject> object) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const uintptr_t key = table.next;
    table.objects.emplace(key, std::move(object));
    table.next += kHandleStep;
    return reinterpret_cast<HANDLE>(key);
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(KeyOf(handle));
    return found == table.objects.end() ? nullptr : found->second;
}

std::shared_ptr<HandleObject> RemoveHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(KeyOf(handle));
    if (found == table.objects.end()) {
        return nullptr;
    }
    std::shared_ptr<HandleObject> object = std::move(found->second);
    table.objects.erase(found);
    return object;
}

}  // namespace winplat
