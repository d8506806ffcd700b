/*
 * Closes a handle of any kind by taking its object out of the table and then running its OnClose.
 */
#include "call_guard.h"
#include "file_faults.h"
#include "file_object.h"
#include "handle_table.h"

using namespace winplat;

BOOL WINAPI CloseHandle(HANDLE hObject) {
    return GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        // Of two threads closing the same handle, only one gets the object; the other fails with
        // ERROR_INVALID_HANDLE.
        std::shared_ptr<HandleObject> object = RemoveHandle(hObject);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // An injected close failure still closes the handle, as on Windows.
        std::optional<DWORD> fault;
        if (object->Kind() == HandleKind::File) {
            fault = CountFileCall(WINPLAT_FILE_CLOSE, static_cast<FileObject&>(*object).Path());
        }
        // For a device this blocks until its requests have completed.
        object->OnClose();
        if (fault) {
            SetLastError(*fault);
            return FALSE;
        }
        return TRUE;
    });
}
