// QueryBySubject: the records of an identity and finger. The file is read by
// the first query after a reset; later ones work on the image.
#include <algorithm>
#include <limits>
#include <cstring>

#include "database_file.h"
#include "database_slot.h"
#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"
#include "identity_form.h"
#include "storage_context.h"
#include "storage_log.h"
#include "storage_slots.h"

namespace {

constexpr const char* kFn = "StorageAdapterQueryBySubject";

// Asks the sensor whether it works over the secure connection; a driver that
// does not know the request leaves the last known mode.
void RefreshSecureMode(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context) {
    UCHAR mode = 0;
    if (IssueSync(sensor, IOCTL_VENDOR_NOTIFYSENSORMODE, nullptr, 0, &mode, sizeof(mode), nullptr,
                  sizeof(mode))) {
        // Replaces the low byte and keeps the others: 0x0100 with mode 1 becomes 0x0101. Selects
        // tests the whole value against 0, so a bit in the upper bytes counts as secure too.
        context.m_bSecureConnect = (context.m_bSecureConnect & ~0xFFu) | mode;
    } else {
        QLOG(LOG_LEVEL_TRACE, kFn, "not support NotifySensorMode IoControl. LastErr: %d",
             static_cast<int>(GetLastError()));
    }
}

// Decides whether one slot belongs to the result. The finger is settled first, so the sensor is
// asked only for slots that could still match. `n` is used for the log line alone.
bool Selects(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, const DatabaseSlot& slot, size_t n,
             const WINBIO_IDENTITY& identity, const StoredForm& form,
             WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    if (!IsUsed(slot)) {
        return false;
    }
    const bool wildcard = identity.Type == WINBIO_ID_TYPE_WILDCARD;
    if (subFactor == WINBIO_SUBTYPE_ANY) {
        if (wildcard) {
            // A wildcard over any finger selects SID and GUID records but leaves out those stored
            // under a secure identifier. With a particular finger, the wildcard case below takes
            // every identity type.
            return slot.IdentityType == kIdentityKindSid || slot.IdentityType == kIdentityKindGuid;
        }
        // A query for any finger does not depend on the connection mode, not even for a SID.
        return IdentityEquals(slot.IdentityValue, form);
    }
    if (slot.SubFactor != subFactor) {
        return false;
    }
    if (wildcard) {
        return true;
    }
    if (identity.Type == WINBIO_ID_TYPE_SID) {
        // Runs for each used slot of the wanted finger, so three such slots cost three driver
        // requests in one query. The mode may therefore change between two slots of the same
        // search.
        RefreshSecureMode(sensor, context);
        QLOG(LOG_LEVEL_TRACE, kFn, "m_bSecureConnect: %d DatabaseCursor: %d",
             static_cast<int>(context.m_bSecureConnect), static_cast<int>(SlotOffset(n)));
        // Over a secure connection a SID query for a particular finger selects nothing, even if
        // the bytes are equal. The query then ends without results, and its SID is remembered.
        return context.m_bSecureConnect == 0 && IdentityEquals(slot.IdentityValue, form);
    }
    return IdentityEquals(slot.IdentityValue, form);
}

// Remembers the SID of an unsuccessful query, for the GUID and secure-id
// records added after it; never more than the 28 bytes there is room for.
void RememberAccountSid(WINIBIO_STORAGE_CONTEXT& context, const WINBIO_IDENTITY& identity) {
    const size_t size = std::min<size_t>(identity.Value.AccountSid.Size, kRememberedSidRoom);
    // Bytes beyond a shorter SID keep their old content, so m_AccountSidSize must be updated with
    // every copy.
    std::memcpy(context.m_AccountSid, identity.Value.AccountSid.Data, size);
    context.m_AccountSidSize = static_cast<ULONG>(size);
}

// Selects the slots of an identity and keeps their numbers in the context. It changes more than
// the result set: the query count, the connection mode and the remembered SID may change too.
HRESULT QueryBySubject(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                       WINBIO_BIOMETRIC_SUBTYPE SubFactor) {
    if (Pipeline == nullptr || Identity == nullptr) {
        return E_POINTER;
    }
    WINIBIO_STORAGE_CONTEXT* context = Pipeline->StorageContext;
    if (context == nullptr) {
        return WINBIO_E_INVALID_DEVICE_STATE;
    }
    const WINBIO_IDENTITY& identity = *Identity;
    QLOG(LOG_LEVEL_TRACE, kFn, "Identity Type: %#x SubFactor: %#x Wildcard: %#x",
         static_cast<unsigned>(identity.Type), SubFactor, identity.Value.Wildcard);
    // Must precede MakeStoredForm, which relies on a well-formed identity for its comparison
    // length.
    if (!IsAcceptedIdentity(identity) || SubFactor == WINBIO_SUBTYPE_NO_INFORMATION) {
        return E_INVALIDARG;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "QueryCount: %d SubFactor: %#x",
         static_cast<int>(context->m_QueryCount), SubFactor);
    LogIdentity(kFn, identity);
    // A failed read returns before the count is raised, so the next query tries the file again.
    if (context->m_QueryCount == 0 && !LoadDatabase(*context)) {
        QLOG(LOG_LEVEL_ERROR, kFn, "Read File: %S Failed.", context->m_FilePath.c_str());
        return WINBIO_E_DATABASE_READ_ERROR;
    }
    EmptyResultSet(*context);
    // Built once for the whole loop, as the identity does not change from slot to slot.
    const StoredForm form = MakeStoredForm(identity);
    const DatabaseImage image(context->m_Database, context->m_DatabaseSize);
    for (size_t n = 0; n < image.SlotCount(); ++n) {
        if (Selects(Pipeline->SensorHandle, *context, *image.Slot(n), n, identity, form,
                    SubFactor)) {
            context->m_QueryResult.push_back(static_cast<ULONG>(n));
            ++context->m_RecordCount;
        }
    }
    // Stops at the maximum instead of wrapping: a count back at 0 would look like the first query
    // after a reset and load the file over the image.
    if (context->m_QueryCount < std::numeric_limits<ULONG>::max()) {
        ++context->m_QueryCount;
    }
    QLOG(LOG_LEVEL_TRACE, kFn, "m_RecordCount: %#x", context->m_RecordCount);
    if (context->m_RecordCount == 0) {
        // A SID query that finds records leaves the remembered SID as it was.
        if (identity.Type == WINBIO_ID_TYPE_SID) {
            RememberAccountSid(*context, identity);
        }
        return WINBIO_E_DATABASE_NO_RESULTS;
    }
    return S_OK;
}

}  // namespace

HRESULT StorageAdapterQueryBySubject(PWINBIO_PIPELINE Pipeline, PWINBIO_IDENTITY Identity,
                                     WINBIO_BIOMETRIC_SUBTYPE SubFactor) {
    STORAGE_LOG_ENTRY(kFn);
    const HRESULT hr = QueryBySubject(Pipeline, Identity, SubFactor);
    STORAGE_LOG_EXIT_TIGHT(kFn, hr);
    return hr;
}
