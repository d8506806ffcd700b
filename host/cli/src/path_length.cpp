#include "path_length.h"

#include <algorithm>
#include <string_view>

#include "database_owner.h"
#include "foundation/crash_safe_file.h"
#include "state_settings.h"
#include "utf16_text.h"
#include "whole_file.h"

namespace wbiohost {

namespace {

// MAX_PATH: a path must be shorter.
constexpr size_t kPathLimit = 260;

// The characters Windows counts: UTF-16 units (a character above U+FFFF is a
// pair). The paths were checked to be UTF-8 when the state was prepared.
size_t Utf16Length(std::string_view utf8) {
    return winplat::Utf8ToUtf16(utf8).value_or(std::wstring()).size();
}

struct PathNeed {
    const char* what;
    std::string path;
    size_t added;  // the most characters a name made beside it adds
    const char* addedBy;
};

}  // namespace

std::string PathTooLong(const SessionPaths& paths) {
    const std::string database = paths.databaseFile;
    const size_t saves = CrashSafeTemporarySuffixLength();
    const size_t owner = FreshNameOf(OwnerFileOf(database)).size() - database.size();
    // Storage_<yyyymmddhhmmss>.txt is the longest name of an adapter's log.
    const size_t logName = std::string_view("/Storage_20270101000000.txt").size();
    const PathNeed needs[] = {
        // The simulator saves its state as the database is saved.
        {"the device state file", paths.deviceFile, saves, "its temporary saves (<path>.N.tmp)"},
        {"the settings file", SettingsFileOf(paths.stateFolder), FreshNameOf(std::string()).size(),
         "its temporary save (<path>.new)"},
        {"the template database", database, std::max(saves, owner),
         saves >= owner ? "its temporary saves (<path>.N.tmp)"
                        : "its owner file's save (<path>.device.new)"},
        {"the log folder", paths.logFolder, logName, "the adapters' log files in it"},
    };
    for (const PathNeed& need : needs) {
        // The long form lifts the limit.
        if (need.path.rfind("\\\\?\\", 0) == 0) {
            continue;
        }
        const size_t length = Utf16Length(need.path);
        if (length + need.added < kPathLimit) {
            continue;
        }
        return std::string(need.what) + " " + need.path +
               " has too long a path: " + std::to_string(length) + " characters, " +
               std::to_string(need.added) + " more for " + need.addedBy +
               ", where a path must stay below " + std::to_string(kPathLimit) + " characters (" +
               std::to_string(kPathLimit - 1 - need.added) +
               " at most for this one). Nothing was created; choose a shorter path";
    }
    return std::string();
}

}  // namespace wbiohost
