#include "call_guard.h"
#include "handle_table.h"

BOOL WINAPI CloseHandle(HANDLE hObject) {
    return winplat::GuardedCall<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<winplat::HandleObject> object = winplat::RemoveHandle(hObject);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object->OnClose();
        return TRUE;
    });
}
