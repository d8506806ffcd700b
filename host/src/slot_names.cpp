/*
 * Lists the operation slots of the three interface tables as name and offset pairs, so that a
 * check can walk a table without knowing its type. Names and offsets both come from the field
 * through one macro, and a compile-time assertion compares the length of each list with the size
 * of its table.
 */
#include "slot_names.h"

namespace qorhost::detail {
namespace {

// The field is used twice, as text and in offsetof, so a name cannot drift from its offset; a
// misspelled field does not compile.
#define QOR_SLOT(Table, field)         \
    SlotName {                         \
#field, offsetof(Table, field) \
    }

constexpr size_t kTableHead = offsetof(WINBIO_SENSOR_INTERFACE, Attach);
// Takes the head off the table size and divides the rest by the size of a pointer: (280 - 32) / 8
// = 31 for the sensor. The sensor's head length serves for the engine and storage too, because
// their heads are laid out alike.
constexpr size_t SlotCount(size_t tableSize) {
    return (tableSize - kTableHead) / sizeof(void*);
}

#define S(field) QOR_SLOT(WINBIO_SENSOR_INTERFACE, field)
constexpr SlotName kSensorSlots[] = {
    S(Attach),
    S(Detach),
    S(ClearContext),
    S(QueryStatus),
    S(Reset),
    S(SetMode),
    S(SetIndicatorStatus),
    S(GetIndicatorStatus),
    S(StartCapture),
    S(FinishCapture),
    S(ExportSensorData),
    S(Cancel),
    S(PushDataToEngine),
    S(ControlUnit),
    S(ControlUnitPrivileged),
    S(NotifyPowerChange),
    S(PipelineInit),
    S(PipelineCleanup),
    S(Activate),
    S(Deactivate),
    S(QueryExtendedInfo),
    S(QueryCalibrationFormats),
    S(SetCalibrationFormat),
    S(AcceptCalibrationData),
    S(AsyncImportRawBuffer),
    S(AsyncImportSecureBuffer),
    S(QueryPrivateSensorType),
    S(ConnectSecure),
    S(StartCaptureEx),
    S(StartNotifyWake),
    S(FinishNotifyWake),
};
#undef S
// Fails when a slot is added to the table but not to this list. It compares counts only, so a
// field listed twice in place of another would pass.
static_assert(std::size(kSensorSlots) == SlotCount(sizeof(WINBIO_SENSOR_INTERFACE)));

#define E(field) QOR_SLOT(WINBIO_ENGINE_INTERFACE, field)
constexpr SlotName kEngineSlots[] = {
    E(Attach),
    E(Detach),
    E(ClearContext),
    E(QueryPreferredFormat),
    E(QueryIndexVectorSize),
    E(QueryHashAlgorithms),
    E(SetHashAlgorithm),
    E(QuerySampleHint),
    E(AcceptSampleData),
    E(ExportEngineData),
    E(VerifyFeatureSet),
    E(IdentifyFeatureSet),
    E(CreateEnrollment),
    E(UpdateEnrollment),
    E(GetEnrollmentStatus),
    E(GetEnrollmentHash),
    E(CheckForDuplicate),
    E(CommitEnrollment),
    E(DiscardEnrollment),
    E(ControlUnit),
    E(ControlUnitPrivileged),
    E(NotifyPowerChange),
    E(Reserved_1),
    E(PipelineInit),
    E(PipelineCleanup),
    E(Activate),
    E(Deactivate),
    E(QueryExtendedInfo),
    E(IdentifyAll),
    E(SetEnrollmentSelector),
    E(SetEnrollmentParameters),
    E(QueryExtendedEnrollmentStatus),
    E(RefreshCache),
    E(SelectCalibrationFormat),
    E(QueryCalibrationData),
    E(SetAccountPolicy),
    E(CreateKey),
    E(IdentifyFeatureSetSecure),
    E(AcceptPrivateSensorTypeInfo),
    E(CreateEnrollmentAuthenticated),
    E(IdentifyFeatureSetAuthenticated),
};
#undef E
// (360 - 32) / 8 = 41 slots.
static_assert(std::size(kEngineSlots) == SlotCount(sizeof(WINBIO_ENGINE_INTERFACE)));

#define T(field) QOR_SLOT(WINBIO_STORAGE_INTERFACE, field)
constexpr SlotName kStorageSlots[] = {
    T(Attach),
    T(Detach),
    T(ClearContext),
    T(CreateDatabase),
    T(EraseDatabase),
    T(OpenDatabase),
    T(CloseDatabase),
    T(GetDataFormat),
    T(GetDatabaseSize),
    T(AddRecord),
    T(DeleteRecord),
    T(QueryBySubject),
    T(QueryByContent),
    T(GetRecordCount),
    T(FirstRecord),
    T(NextRecord),
    T(GetCurrentRecord),
    T(ControlUnit),
    T(ControlUnitPrivileged),
    T(NotifyPowerChange),
    T(PipelineInit),
    T(PipelineCleanup),
    T(Activate),
    T(Deactivate),
    T(QueryExtendedInfo),
    T(NotifyDatabaseChange),
    T(Reserved1),
    T(Reserved2),
    T(UpdateRecordBegin),
    T(UpdateRecordCommit),
};
#undef T
// (272 - 32) / 8 = 30 slots.
static_assert(std::size(kStorageSlots) == SlotCount(sizeof(WINBIO_STORAGE_INTERFACE)));

#undef QOR_SLOT

}  // namespace

// The span refers to a constant array that lasts as long as the program, so it may be kept. The
// sensor list is returned after the switch, which gives a value outside the enumeration a result
// too.
std::span<const SlotName> SlotsOf(AdapterKind kind) {
    switch (kind) {
        case AdapterKind::Engine:
            return kEngineSlots;
        case AdapterKind::Storage:
            return kStorageSlots;
        case AdapterKind::Sensor:
            break;
    }
    return kSensorSlots;
}

}  // namespace qorhost::detail
