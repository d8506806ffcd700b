#include "chip_table.h"

#include <cstring>

#include "foundation/driver_request.h"
#include "database_slot.h"
#include "foundation/ioctl_codes.h"
#include "foundation/log.h"
#include "foundation/unsupported_request.h"

bool ReadChipTable(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, ZeroFirst zeroFirst) {
    const size_t size = context.m_FwTemplateSize;
    if (zeroFirst == ZeroFirst::Yes && size != 0) {
        std::memset(context.m_pFwTemplate, 0, size);
    }
    // A short answer is no table: entries that did not come back would read as
    // free, and reconciliation would clear the records of templates still there.
    if (IssueSync(sensor, IOCTL_VENDOR_GETFWTEMPLATE, nullptr, 0, context.m_pFwTemplate,
                  context.m_FwTemplateSize, nullptr, context.m_FwTemplateSize)) {
        context.m_bFwTemplateRead = 1;
        return true;
    }
    context.m_bFwTemplateRead = 0;
    const DWORD error = GetLastError();
    if (size != 0) {
        std::memset(context.m_pFwTemplate, 0, size);
    }
    SetLastError(error);
    return false;
}

FwTemplateTable ChipTable(const WINIBIO_STORAGE_CONTEXT& context) {
    return FwTemplateTable(context.m_pFwTemplate, context.m_FwTemplateSize,
                           context.m_bHostUuid != 0);
}

const uint8_t* HostUuidOf(const WINIBIO_STORAGE_CONTEXT& context) {
    return context.m_bHostUuid != 0 ? context.m_HostUuid : nullptr;
}

void MarkChipSlotFree(WINIBIO_STORAGE_CONTEXT& context, size_t slot) {
    const size_t entrySize = FwTemplateEntrySize(context.m_bHostUuid != 0);
    // With 35-byte entries, slot 2 starts at byte 70 and its in-use byte lies kFwEntryInUseAt
    // beyond that.
    const size_t at = slot * entrySize + kFwEntryInUseAt;
    // A slot outside the table is ignored without a report, so nothing is written past the buffer.
    if (slot < ChipTable(context).Count() && at < context.m_FwTemplateSize) {
        context.m_pFwTemplate[at] = 0;
    }
}

bool DeleteChipSlot(HANDLE sensor, uint8_t slot) {
    // The request's input is a single byte, and kNoSlot (0xFF) addresses every slot, so 255 cannot
    // name a single one.
    return IssueSync(sensor, IOCTL_VENDOR_DELETERECORD, &slot, sizeof(slot), nullptr, 0);
}

void MarkAllChipSlotsFree(WINIBIO_STORAGE_CONTEXT& context) {
    for (size_t k = 0; k < ChipTable(context).Count(); ++k) {
        MarkChipSlotFree(context, k);
    }
}

HRESULT DeleteHostTemplates(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, const char* function,
                            const char* verb, ZeroFirst zeroFirst) {
    const bool plain = context.m_bHostUuid == 0;
    if (plain) {
        // Every slot goes only where every template is this host's. A layout
        // the driver did not state holds when the chip's table reads in it, or
        // when the driver knows no table either (an old driver); on a chip of
        // another layout the templates other hosts enrolled would go too.
        if (context.m_bLayoutAssumed != 0 && !ReadChipTable(sensor, context, zeroFirst) &&
            !IsUnsupportedRequest(GetLastError())) {
            return ReportDriverFailure(function, __LINE__, "GetFwTemplate");
        }
        QLOG(LOG_LEVEL_TRACE, function, "delete all record.");
        if (DeleteChipSlot(sensor, kNoSlot)) {
            MarkAllChipSlotsFree(context);
            return S_OK;
        }
        // A refused delete-all leaves every template on the chip: they go one
        // by one, from the table.
        QLOG(LOG_LEVEL_TRACE, function, "not support DeleteRecord IoControl. LastErr: %d",
             static_cast<int>(GetLastError()));
    }
    // Without the table, templates of this host may stay on the chip, where
    // they still identify: even a driver that does not know the request fails
    // the call.
    if (!ReadChipTable(sensor, context, zeroFirst)) {
        return ReportDriverFailure(function, __LINE__, "GetFwTemplate");
    }
    const FwTemplateTable table = ChipTable(context);
    const uint8_t* hostUuid = HostUuidOf(context);
    for (size_t i = 0; i < table.Count() && i < context.m_Fingers; ++i) {
        const auto entry = table.Entry(i);
        if (!entry || !BelongsToHost(*entry, hostUuid)) {
            continue;
        }
        QLOG(LOG_LEVEL_TRACE, function, "Template %s record position: %d.", verb,
             static_cast<int>(i));
        if (!DeleteChipSlot(sensor, static_cast<uint8_t>(i))) {
            return ReportDriverFailure(function, __LINE__, "DeleteRecord");
        }
        MarkChipSlotFree(context, i);
    }
    return S_OK;
}
