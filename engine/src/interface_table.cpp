// The engine adapter's one export and its static, read-only interface table.

#include "engine_log.h"
#include "engine_slots.h"
#include "foundation/slot_guard.h"
#include "wbf.h"

#ifdef _WIN32
// C linkage keeps the exported name free of C++ mangling, so the function can be looked up by its
// plain name.
#define ENGINE_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the symbol exported even when the library is built with hidden symbols.
#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Names this engine adapter; nothing else in the system holds it.
constexpr GUID kEngineAdapterId = {
    0x6b1d4a52, 0x93c7, 0x4e0f, {0xa4, 0x28, 0x5d, 0x17, 0xe2, 0x90, 0x3c, 0x61}};

// Holds one entry per slot declared in engine_slots.h. C++ requires designated initializers to
// follow the order in which the structure declares its members, so a new slot has to go in at its
// place there. A member left out would be a null pointer without any compile error being required.
// Guarded takes the slot as a template argument, which gives every entry its own wrapper with no
// state at run time.
const WINBIO_ENGINE_INTERFACE kEngineInterface = {
    .Version = {6, 0},
    .Type = WINBIO_ADAPTER_TYPE_ENGINE,
    .Size = sizeof(WINBIO_ENGINE_INTERFACE),
    .AdapterId = kEngineAdapterId,
    .Attach = Guarded<EngineAdapterAttach>,
    .Detach = Guarded<EngineAdapterDetach>,
    .ClearContext = Guarded<EngineAdapterClearContext>,
    .QueryPreferredFormat = Guarded<EngineAdapterQueryPreferredFormat>,
    .QueryIndexVectorSize = Guarded<EngineAdapterQueryIndexVectorSize>,
    .QueryHashAlgorithms = Guarded<EngineAdapterQueryHashAlgorithms>,
    .SetHashAlgorithm = Guarded<EngineAdapterSetHashAlgorithm>,
    .QuerySampleHint = Guarded<EngineAdapterQuerySampleHint>,
    .AcceptSampleData = Guarded<EngineAdapterAcceptSampleData>,
    .ExportEngineData = Guarded<EngineAdapterExportEngineData>,
    .VerifyFeatureSet = Guarded<EngineAdapterVerifyFeatureSet>,
    .IdentifyFeatureSet = Guarded<EngineAdapterIdentifyFeatureSet>,
    .CreateEnrollment = Guarded<EngineAdapterCreateEnrollment>,
    .UpdateEnrollment = Guarded<EngineAdapterUpdateEnrollment>,
    .GetEnrollmentStatus = Guarded<EngineAdapterGetEnrollmentStatus>,
    .GetEnrollmentHash = Guarded<EngineAdapterGetEnrollmentHash>,
    .CheckForDuplicate = Guarded<EngineAdapterCheckForDuplicate>,
    .CommitEnrollment = Guarded<EngineAdapterCommitEnrollment>,
    .DiscardEnrollment = Guarded<EngineAdapterDiscardEnrollment>,
    .ControlUnit = Guarded<EngineAdapterControlUnit>,
    .ControlUnitPrivileged = Guarded<EngineAdapterControlUnitPrivileged>,
    .NotifyPowerChange = Guarded<EngineAdapterNotifyPowerChange>,
    .Reserved_1 = Guarded<EngineAdapterReserved_1>,
    .PipelineInit = Guarded<EngineAdapterPipelineInit>,
    .PipelineCleanup = Guarded<EngineAdapterPipelineCleanup>,
    .Activate = Guarded<EngineAdapterActivate>,
    .Deactivate = Guarded<EngineAdapterDeactivate>,
    .QueryExtendedInfo = Guarded<EngineAdapterQueryExtendedInfo>,
    .IdentifyAll = Guarded<EngineAdapterIdentifyAll>,
    .SetEnrollmentSelector = Guarded<EngineAdapterSetEnrollmentSelector>,
    .SetEnrollmentParameters = Guarded<EngineAdapterSetEnrollmentParameters>,
    .QueryExtendedEnrollmentStatus = Guarded<EngineAdapterQueryExtendedEnrollmentStatus>,
    .RefreshCache = Guarded<EngineAdapterRefreshCache>,
    .SelectCalibrationFormat = Guarded<EngineAdapterSelectCalibrationFormat>,
    .QueryCalibrationData = Guarded<EngineAdapterQueryCalibrationData>,
    .SetAccountPolicy = Guarded<EngineAdapterSetAccountPolicy>,
    .CreateKey = Guarded<EngineAdapterCreateKey>,
    .IdentifyFeatureSetSecure = Guarded<EngineAdapterIdentifyFeatureSetSecure>,
    .AcceptPrivateSensorTypeInfo = Guarded<EngineAdapterAcceptPrivateSensorTypeInfo>,
    .CreateEnrollmentAuthenticated = Guarded<EngineAdapterCreateEnrollmentAuthenticated>,
    .IdentifyFeatureSetAuthenticated = Guarded<EngineAdapterIdentifyFeatureSetAuthenticated>,
};

}  // namespace

ENGINE_EXPORT HRESULT WINAPI WbioQueryEngineInterface(PWINBIO_ENGINE_INTERFACE* EngineInterface) {
    if (EngineInterface == nullptr) {
        return E_POINTER;
    }
    // The table is read-only; the framework's signature just lacks the const.
    *EngineInterface = const_cast<PWINBIO_ENGINE_INTERFACE>(&kEngineInterface);
    try {
        QLOG(LOG_LEVEL_TRACE, "WbioQueryEngineInterface", "Implementing interface version %d.%d",
             kEngineInterface.Version.MajorVersion, kEngineInterface.Version.MinorVersion);
    } catch (...) {
        // A log that cannot be written never changes the result.
    }
    return S_OK;
}
