/*
 * Undoes a commit by reading the chip's template table again and deleting the matching slots one
 * at a time. The read overwrites the context's table buffer, so slot numbers come from the table
 * as it stands after the commit. The first failed request ends the work with false, leaving later
 * slots unvisited.
 */
#include "committed_template_removal.h"

#include <cstring>

#include "engine_log.h"
#include "foundation/driver_request.h"
#include "foundation/ioctl_codes.h"

bool RemoveCommittedTemplate(HANDLE sensor, WINIBIO_ENGINE_CONTEXT& context, const char* function,
                             const uint8_t (&identity)[kIdentityValueSize], uint8_t subFactor,
                             const uint8_t* hostUuid) {
    // A short table would hide the entries that did not come back.
    if (!IssueSync(sensor, IOCTL_VENDOR_GETFWTEMPLATE, nullptr, 0, context.m_pFwTemplate,
                   context.m_FwTemplateSize, nullptr, context.m_FwTemplateSize)) {
        ReportDriverFailure(function, __LINE__, "GetTemplate");
        return false;
    }
    const FwTemplateTable table(context.m_pFwTemplate, context.m_FwTemplateSize,
                                context.m_bHostUuid != 0);
    // Slot numbers are one byte, and 0xFF would delete every template.
    for (size_t k = 0; k < table.Count() && k < kDeleteAllSlots; ++k) {
        const auto entry = table.Entry(k);
        if (!entry || !entry->InUse || entry->SubFactor != subFactor ||
            std::memcmp(entry->Identity, identity, kIdentityValueSize) != 0) {
            continue;
        }
        // With a host UUID given, an entry that carries none counts as another host's and stays.
        // Without one, identity and finger alone decide.
        if (hostUuid != nullptr &&
            (entry->HostUuid == nullptr || !HostUuidEquals(entry->HostUuid, hostUuid))) {
            continue;
        }
        QLOG(LOG_LEVEL_TRACE, function, "Template delete record position: %d", static_cast<int>(k));
        // The loop bound keeps the number below the delete-all value, so the cast loses nothing.
        const uint8_t slot = static_cast<uint8_t>(k);
        if (!IssueSync(sensor, IOCTL_VENDOR_DELETERECORD, &slot, sizeof(slot), nullptr, 0)) {
            ReportDriverFailure(function, __LINE__, "DeleteRecord");
            return false;
        }
    }
    return true;
}
