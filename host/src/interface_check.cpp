/*
 * Checks that an adapter's interface table has the layout the host was built for, and returns the
 * first mismatch as a LoadError with a readable message. The order matters: version, type and size
 * come from the common head, and the slots are read after the size has matched, so that their
 * offsets lie within the size the table declares.
 */
#include "host/interface_check.h"

#include <cstring>
#include <string>

#include "slot_names.h"

namespace qorhost {
namespace {

// Copies the bytes out, so the untyped table needs no cast to a structure type. The caller must
// make sure that offset plus sizeof(T) lies inside the table.
template <typename T>
T ReadAt(const void* table, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(table) + offset, sizeof(T));
    return value;
}

LoadError Fail(LoadFailure failure, std::string message) {
    return {failure, std::move(message)};
}

}  // namespace

LoadError CheckInterfaceTable(AdapterKind kind, const void* table) {
    const AdapterKindInfo& info = InfoOf(kind);
    if (table == nullptr) {
        return Fail(LoadFailure::QueryFailed, "no interface table");
    }
    // The head is the same in all three tables: Version, Type, Size, AdapterId.
    const auto version =
        ReadAt<WINBIO_ADAPTER_INTERFACE_VERSION>(table, offsetof(WINBIO_SENSOR_INTERFACE, Version));
    if (version.MajorVersion != info.majorVersion || version.MinorVersion != info.minorVersion) {
        return Fail(LoadFailure::WrongVersion,
                    "interface version " + std::to_string(version.MajorVersion) + "." +
                        std::to_string(version.MinorVersion) + ", expected " +
                        std::to_string(info.majorVersion) + "." +
                        std::to_string(info.minorVersion));
    }
    const auto type = ReadAt<WINBIO_ADAPTER_TYPE>(table, offsetof(WINBIO_SENSOR_INTERFACE, Type));
    if (type != info.adapterType) {
        return Fail(LoadFailure::WrongType, "adapter type " + std::to_string(type) + ", expected " +
                                                std::to_string(info.adapterType) + " (" +
                                                info.name + ")");
    }
    const auto size = ReadAt<SIZE_T>(table, offsetof(WINBIO_SENSOR_INTERFACE, Size));
    // The match is exact: a larger table is refused as well as a smaller one.
    if (size != info.tableSize) {
        return Fail(LoadFailure::WrongSize, "table size " + std::to_string(size) + ", expected " +
                                                std::to_string(info.tableSize));
    }
    const auto slots = detail::SlotsOf(kind);
    for (size_t i = 0; i < slots.size(); ++i) {
        // The message counts slots from zero, so an empty QueryStatus in a sensor table is
        // reported as slot 3.
        if (ReadAt<void*>(table, slots[i].offset) == nullptr) {
            return Fail(LoadFailure::EmptySlot,
                        "slot " + std::to_string(i) + " (" + slots[i].name + ") is empty");
        }
    }
    return {};
}

}  // namespace qorhost
