#include "damaged_aside.h"

#include <ctime>
#include <filesystem>

#include "database_owner.h"

namespace wbiohost {

namespace {

namespace fs = std::filesystem;

std::string Stamp() {
    const time_t now = time(nullptr);
    tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32] = {};
    strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

}  // namespace

std::string MoveDamagedAside(const std::string& database, std::string* error) {
    const std::string base = database + ".damaged-" + Stamp();
    std::error_code ignored;
    std::string aside = base;
    for (unsigned n = 2; fs::exists(aside, ignored) || fs::exists(OwnerFileOf(aside), ignored);
         ++n) {
        if (n > 1000) {
            *error = "no free name to keep the damaged database under beside " + database;
            return std::string();
        }
        aside = base + "-" + std::to_string(n);
    }
    std::error_code moved;
    fs::rename(database, aside, moved);
    if (moved) {
        *error = "cannot move the template database " + database + " aside to " + aside + " (" +
                 moved.message() + ")";
        return std::string();
    }
    // Its owner goes with it, so the new database gets an owner of its own.
    if (fs::exists(OwnerFileOf(database), ignored)) {
        fs::rename(OwnerFileOf(database), OwnerFileOf(aside), moved);
        if (moved) {
            *error = "moved the template database aside to " + aside + ", but not its owner file " +
                     OwnerFileOf(database) + " (" + moved.message() + ")";
            return std::string();
        }
    }
    return aside;
}

}  // namespace wbiohost
