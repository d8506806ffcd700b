// The objects behind HANDLEs. A handle value is a key into a process-wide
// table, never a pointer, so junk and stale handles are recognised instead of
// dereferenced. The table holds one reference to each object and every call
// that uses a handle holds another while it runs, so CloseHandle on one thread
// never frees an object another thread is still using.
#pragma once

#include <memory>

#include "win32.h"

namespace winplat {

enum class HandleKind { Event, File, Device, Find };

class HandleObject {
  public:
    explicit HandleObject(HandleKind kind) : m_kind(kind) {}
    virtual ~HandleObject() = default;
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;

    HandleKind Kind() const { return m_kind; }
    // Runs once, on the thread that closes the handle, after the handle has left
    // the table. Resources go with the last reference.
    virtual void OnClose() {}

  private:
    HandleKind m_kind;
};

// Adds the object and returns its new handle; never reuses a closed handle's value.
HANDLE InsertHandle(std::shared_ptr<HandleObject> object);
std::shared_ptr<HandleObject> LookupHandle(HANDLE handle);
// Takes the object out of the table; null when the handle is not open.
std::shared_ptr<HandleObject> RemoveHandle(HANDLE handle);

// How many handles are open.
size_t OpenHandleCount();

// The object behind `handle` if it is of kind T::kKind.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    std::shared_ptr<HandleObject> object = LookupHandle(handle);
    if (!object || object->Kind() != T::kKind) {
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

}  // namespace winplat
