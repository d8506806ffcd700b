/*
 * Brings the chip's template table and the database image back into agreement by removing what has
 * no counterpart on the other side. Matching is done first for both sides, then this host's
 * unmatched templates are deleted from the chip, and last the unmatched used slots are cleared in
 * the image. Templates of other hosts are left alone. Both tables are read from the context, so
 * they must be loaded before the call.
 */
#include "reconcile.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "chip_table.h"
#include "database_slot.h"
#include "foundation/driver_request.h"
#include "foundation/log.h"

namespace {

// One flag for each chip entry and one for each database slot, indexed by their positions in the
// two tables.
struct Matches {
    std::vector<bool> chipMatched;
    std::vector<bool> slotMatched;
};

// Every pair of a template of this host and a database slot (used or not) that
// correspond. The slots are sorted by key once, so a full chip against a full
// file costs n log n comparisons instead of n squared.
Matches MatchHostTemplates(const WINIBIO_STORAGE_CONTEXT& context, const FwTemplateTable& table,
                           const DatabaseImage& image) {
    Matches matches{std::vector<bool>(table.Count()), std::vector<bool>(image.SlotCount())};
    std::vector<std::pair<TemplateKey, size_t>> slots;
    slots.reserve(image.SlotCount());
    for (size_t j = 0; j < image.SlotCount(); ++j) {
        // The slot number travels with the key, because sorting loses the original position.
        slots.emplace_back(CorrespondenceKey(*image.Slot(j)), j);
    }
    std::sort(slots.begin(), slots.end());
    const uint8_t* hostUuid = HostUuidOf(context);
    for (size_t i = 0; i < table.Count(); ++i) {
        const auto entry = table.Entry(i);
        if (!entry || !BelongsToHost(*entry, hostUuid)) {
            continue;
        }
        const TemplateKey key = CorrespondenceKey(*entry);
        // Pairs sort by key and then by slot number, so pairing the key with 0 finds the first
        // slot that has this key.
        auto at = std::lower_bound(slots.begin(), slots.end(), std::make_pair(key, size_t{0}));
        // Several slots may share a key, and all of them are marked. Stopping at the first would
        // get the others cleared as orphans.
        for (; at != slots.end() && at->first == key; ++at) {
            matches.chipMatched[i] = true;
            matches.slotMatched[at->second] = true;
        }
    }
    return matches;
}

}  // namespace

HRESULT Reconcile(HANDLE sensor, WINIBIO_STORAGE_CONTEXT& context, const char* function) {
    const FwTemplateTable table = ChipTable(context);
    const DatabaseImage image(context.m_Database, context.m_DatabaseSize);

    size_t chipInUse = 0;
    for (size_t i = 0; i < table.Count(); ++i) {
        const auto entry = table.Entry(i);
        chipInUse += entry && entry->InUse ? 1 : 0;
    }
    QLOG(LOG_LEVEL_TRACE, function, "Current template record cnt: %d database record cnt: %d",
         static_cast<int>(chipInUse), static_cast<int>(image.CountUsed()));

    const Matches matches = MatchHostTemplates(context, table, image);
    const uint8_t* hostUuid = HostUuidOf(context);
    for (size_t i = 0; i < table.Count(); ++i) {
        const auto entry = table.Entry(i);
        // A template that corresponds to an unused slot also counts as matched and stays on the
        // chip.
        if (!entry || !BelongsToHost(*entry, hostUuid) || matches.chipMatched[i]) {
            continue;
        }
        QLOG(LOG_LEVEL_TRACE, function, "Template delete record position: %d", static_cast<int>(i));
        if (!DeleteChipSlot(sensor, static_cast<uint8_t>(i))) {
            // Stops at the first refusal, before the image is touched. Templates deleted so far
            // stay deleted.
            return ReportDriverFailure(function, __LINE__, "DeleteRecord");
        }
        // Follows the successful deletion, so the table in memory keeps agreeing with the chip
        // even if a later one fails.
        MarkChipSlotFree(context, i);
    }
    for (size_t j = 0; j < image.SlotCount(); ++j) {
        if (IsUsed(*image.Slot(j)) && !matches.slotMatched[j]) {
            QLOG(LOG_LEVEL_TRACE, function, "Database delete record position: %d",
                 static_cast<int>(j));
            // Changes the image in memory; this function does not save it to the file.
            image.Clear(j);
        }
    }
    return S_OK;
}
