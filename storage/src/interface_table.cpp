// The storage adapter's one export and its static, read-only interface table.
#include "foundation/log.h"
#include "foundation/slot_guard.h"
#include "storage_slots.h"
#include "wbf.h"

#ifdef _WIN32
// C linkage keeps the name undecorated by C++ rules, so the entry point can be looked up by its
// plain name.
#define STORAGE_EXPORT extern "C" __declspec(dllexport)
#else
// The attribute keeps the symbol exported even when the library is built with hidden visibility as
// the default.
#define STORAGE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Names this storage adapter; nothing else in the system holds it.
constexpr GUID kStorageAdapterId = {
    0x3f9e27c4, 0x58a1, 0x4d6b, {0x9c, 0x03, 0x71, 0xe8, 0x2b, 0x46, 0xd5, 0x9a}};

// Designated initializers have to follow the member order of the structure, and a member left out
// would become a null pointer without any error. Slots that are not supported are therefore filled
// in too, with functions that answer E_NOTIMPL. A new slot function needs its entry here, wrapped
// in Guarded like its neighbours.
const WINBIO_STORAGE_INTERFACE kStorageInterface = {
    .Version = {5, 0},
    .Type = WINBIO_ADAPTER_TYPE_STORAGE,
    .Size = sizeof(WINBIO_STORAGE_INTERFACE),
    .AdapterId = kStorageAdapterId,
    .Attach = Guarded<StorageAdapterAttach>,
    .Detach = Guarded<StorageAdapterDetach>,
    .ClearContext = Guarded<StorageAdapterClearContext>,
    .CreateDatabase = Guarded<StorageAdapterCreateDatabase>,
    .EraseDatabase = Guarded<StorageAdapterEraseDatabase>,
    .OpenDatabase = Guarded<StorageAdapterOpenDatabase>,
    .CloseDatabase = Guarded<StorageAdapterCloseDatabase>,
    .GetDataFormat = Guarded<StorageAdapterGetDataFormat>,
    .GetDatabaseSize = Guarded<StorageAdapterGetDatabaseSize>,
    .AddRecord = Guarded<StorageAdapterAddRecord>,
    .DeleteRecord = Guarded<StorageAdapterDeleteRecord>,
    .QueryBySubject = Guarded<StorageAdapterQueryBySubject>,
    .QueryByContent = Guarded<StorageAdapterQueryByContent>,
    .GetRecordCount = Guarded<StorageAdapterGetRecordCount>,
    .FirstRecord = Guarded<StorageAdapterFirstRecord>,
    .NextRecord = Guarded<StorageAdapterNextRecord>,
    .GetCurrentRecord = Guarded<StorageAdapterGetCurrentRecord>,
    .ControlUnit = Guarded<StorageAdapterControlUnit>,
    .ControlUnitPrivileged = Guarded<StorageAdapterControlUnitPrivileged>,
    .NotifyPowerChange = Guarded<StorageAdapterNotifyPowerChange>,
    .PipelineInit = Guarded<StorageAdapterPipelineInit>,
    .PipelineCleanup = Guarded<StorageAdapterPipelineCleanup>,
    .Activate = Guarded<StorageAdapterActivate>,
    .Deactivate = Guarded<StorageAdapterDeactivate>,
    .QueryExtendedInfo = Guarded<StorageAdapterQueryExtendedInfo>,
    .NotifyDatabaseChange = Guarded<StorageAdapterNotifyDatabaseChange>,
    .Reserved1 = Guarded<StorageAdapterReserved1>,
    .Reserved2 = Guarded<StorageAdapterReserved2>,
    .UpdateRecordBegin = Guarded<StorageAdapterUpdateRecordBegin>,
    .UpdateRecordCommit = Guarded<StorageAdapterUpdateRecordCommit>,
};

}  // namespace

STORAGE_EXPORT HRESULT WINAPI
WbioQueryStorageInterface(PWINBIO_STORAGE_INTERFACE* StorageInterface) {
    if (StorageInterface == nullptr) {
        return E_POINTER;
    }
    // The table is read-only; the framework's signature just lacks the const.
    *StorageInterface = const_cast<PWINBIO_STORAGE_INTERFACE>(&kStorageInterface);
    try {
        QLOG(LOG_LEVEL_TRACE, "WbioQueryStorageInterface", "Implementing interface version %d.%d",
             kStorageInterface.Version.MajorVersion, kStorageInterface.Version.MinorVersion);
    } catch (...) {
        // A log that cannot be written never changes the result.
    }
    return S_OK;
}
