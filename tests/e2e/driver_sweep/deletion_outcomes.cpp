#include "deletion_outcomes.h"

#include "foundation/ioctl_codes.h"
#include "test_identities.h"

namespace driversweep {

namespace {

constexpr const char* kDeleteRecord = "StorageAdapterDeleteRecord";
constexpr uint8_t kEverySlot = 0xFF;

}  // namespace

bool IsDeletion(Flow flow) {
    return flow == Flow::Deletion || flow == Flow::DeleteEverything;
}

Outcome RunDeletion(Flow flow, SweepBench& bench) {
    const HRESULT hr =
        flow == Flow::Deletion
            ? bench.Unit().DeleteTemplate(EnrolledIdentity(), kEnrolledSubFactor)
            : bench.Unit().DeleteTemplate(testsupport::WildcardIdentity(), WINBIO_SUBTYPE_ANY);
    return SUCCEEDED(hr) ? Outcome{} : Outcome{kDeleteRecord, hr};
}

Outcome ExpectedDeletionOutcome(Flow flow, bool hostUuids, const qorsim::JournalEntry& request,
                                const Fault& fault) {
    const bool error = fault.kind == Fault::Kind::Error;
    const bool notSupported =
        error && (fault.error == ERROR_NOT_SUPPORTED || fault.error == ERROR_INVALID_FUNCTION);
    if (request.code == IOCTL_VENDOR_GETFWTEMPLATE && notSupported) {
        // Only the delete-all of a chip without host UUIDs needs no table.
        const bool deleteAll = flow == Flow::DeleteEverything && !hostUuids;
        return deleteAll ? Outcome{} : Outcome{kDeleteRecord, WINBIO_E_DEVICE_FAILURE};
    }
    if (request.code == IOCTL_VENDOR_GETFWTEMPLATE) {
        // A table short of its entries is no table: a device failure.
        return {kDeleteRecord, error ? MappedFailure(fault.error) : WINBIO_E_DEVICE_FAILURE};
    }
    if (request.code == IOCTL_VENDOR_DELETERECORD) {
        if (request.input.size() == 1 && request.input[0] == kEverySlot) {
            return {};  // the templates go one by one from the table
        }
        return {kDeleteRecord, MappedFailure(fault.error)};
    }
    return {"unexpected request " + RequestName(request.code), E_UNEXPECTED};
}

}  // namespace driversweep
