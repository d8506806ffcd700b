#include "handle_table.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace winplat {
namespace {

// Handle values are multiples of four, as on Windows, which leaves the low two
// bits free for tags such as the OVERLAPPED event convention.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 4;

using HandleMap = std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>>;

// Table entries of closed handles are kept (up to a bound) and refilled by the
// next insert, so opening and closing handles in a steady state, such as an
// event per request, allocates nothing.
constexpr size_t kSpareEntries = 64;

struct HandleTable {
    HandleTable() { spares.reserve(kSpareEntries); }

    std::mutex mutex;
    uintptr_t next = kFirstHandle;
    HandleMap objects;
    std::vector<HandleMap::node_type> spares;
};

// Never destroyed: threads may still close handles while the process exits.
HandleTable& Table() {
    static HandleTable& table = *new HandleTable;
    return table;
}

// The low two bits are tag bits the system ignores when it looks a handle up
// (an OVERLAPPED's event carries one of them to refuse a completion packet).
uintptr_t KeyOf(HANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle) & ~uintptr_t{3};
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<HandleObject> object) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const uintptr_t key = table.next;
    if (table.spares.empty()) {
        table.objects.emplace(key, std::move(object));
    } else {
        HandleMap::node_type entry = std::move(table.spares.back());
        table.spares.pop_back();
        entry.key() = key;
        entry.mapped() = std::move(object);
        table.objects.insert(std::move(entry));
    }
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
    HandleMap::node_type entry = table.objects.extract(found);
    std::shared_ptr<HandleObject> object = std::move(entry.mapped());
    if (table.spares.size() < kSpareEntries) {
        table.spares.push_back(std::move(entry));
    }
    return object;
}

size_t OpenHandleCount() {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.objects.size();
}

}  // namespace winplat
