#include "fuzz_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "utf16_text.h"

namespace {

std::filesystem::path MakeFolder() {
    // In memory where there is such a folder: every database save flushes the
    // file and its folder to disk, which on a disk costs more than the input.
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error)) {
        base = std::filesystem::temp_directory_path(error);
    }
    if (error) {
        base = "/tmp";
    }
    std::string pattern = (base / "qor-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    // The adapters write logs only when <PROGRAMDATA>/Velmora/WBDI exists.
    setenv("PROGRAMDATA", pattern.c_str(), 1);
    return pattern;
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = MakeFolder();
    static const bool removeAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        return true;
    }();
    (void)removeAtExit;
    return folder;
}

}  // namespace

void UseFuzzFolder() {
    (void)Folder();
}

std::wstring FreshDatabasePath(const char* name) {
    const std::filesystem::path path = Folder() / name;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path.string() + ".tmp", ignored);
    // WCHAR text is UTF-16 here as on Windows; the folder is ours, always UTF-8.
    return winplat::Utf8ToUtf16(path.string()).value_or(std::wstring());
}
