// The adapter's single export and its static, read-only interface table.
#include "foundation/log.h"
#include "sensor_slots.h"
#include "foundation/slot_guard.h"
#include "wbf.h"

#ifdef _WIN32
// C linkage keeps C++ name mangling off the export, so a loader can find it by its plain name.
#define QOR_ADAPTER_EXPORT extern "C" __declspec(dllexport)
#else
#define QOR_ADAPTER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Identifies this sensor adapter to the framework.
constexpr GUID kSensorAdapterId = {
    0x6a3c1e52, 0x9b47, 0x4f0d, {0x8e, 0x21, 0x5c, 0x7d, 0x93, 0xb4, 0xa1, 0xf6}};

// Entries are matched to the structure's fields by position alone. Slots with the same signature,
// such as SensorAdapterActivate and SensorAdapterDeactivate, could change places without a compile
// error, so keep the framework's order when editing.
const WINBIO_SENSOR_INTERFACE kSensorInterface = {
    {6, 0},
    WINBIO_ADAPTER_TYPE_SENSOR,
    sizeof(WINBIO_SENSOR_INTERFACE),
    kSensorAdapterId,
    SensorAdapterAttach,
    SensorAdapterDetach,
    SensorAdapterClearContext,
    SensorAdapterQueryStatus,
    SensorAdapterReset,
    SensorAdapterSetMode,
    SensorAdapterSetIndicatorStatus,
    SensorAdapterGetIndicatorStatus,
    SensorAdapterStartCapture,
    SensorAdapterFinishCapture,
    SensorAdapterExportSensorData,
    SensorAdapterCancel,
    SensorAdapterPushDataToEngine,
    SensorAdapterControlUnit,
    SensorAdapterControlUnitPrivileged,
    SensorAdapterNotifyPowerChange,
    SensorAdapterPipelineInit,
    SensorAdapterPipelineCleanup,
    SensorAdapterActivate,
    SensorAdapterDeactivate,
    SensorAdapterQueryExtendedInfo,
    SensorAdapterQueryCalibrationFormats,
    SensorAdapterSetCalibrationFormat,
    SensorAdapterAcceptCalibrationData,
    SensorAdapterAsyncImportRawBuffer,
    SensorAdapterAsyncImportSecureBuffer,
    SensorAdapterQueryPrivateSensorType,
    SensorAdapterConnectSecure,
    SensorAdapterStartCaptureEx,
    SensorAdapterStartNotifyWake,
    SensorAdapterFinishNotifyWake,
};
// With 8-byte pointers, version 4, type 4, size 8 and GUID 16 bytes make 32, and 31 function
// pointers add 248, which gives 280. A header with more or fewer slots, or a build with 4-byte
// pointers, stops here at compile time.
static_assert(sizeof(kSensorInterface) == 280);

}  // namespace

// The caller receives a pointer to static storage: it stays valid while the module is loaded and
// must not be freed.
QOR_ADAPTER_EXPORT HRESULT WINAPI
WbioQuerySensorInterface(PWINBIO_SENSOR_INTERFACE* SensorInterface) {
    return GuardSlot([&] {
        if (SensorInterface == nullptr) {
            return E_POINTER;
        }
        // The framework's type is not const; the table itself stays read-only.
        *SensorInterface = const_cast<PWINBIO_SENSOR_INTERFACE>(&kSensorInterface);
        QLOG(LOG_LEVEL_TRACE, "WbioQuerySensorInterface", "Implementing interface version %d.%d",
             kSensorInterface.Version.MajorVersion, kSensorInterface.Version.MinorVersion);
        return S_OK;
    });
}
