/*
 * Gives a test a unique directory that lasts as long as its object, and turns names inside it into
 * POSIX, backslash or wide paths. The wide form is built from the backslash form, and that from
 * the POSIX one. The free helpers use plain C++ and POSIX calls, so tests can prepare and inspect
 * files without the Win32 calls they are testing.
 */
#include "file_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace winplat_test {

ScratchFolder::ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/winplat_test_XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` holds the real directory name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_root = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Make everything writable again first so the folder can always go.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_root, ignored);
}

std::string ScratchFolder::Posix(const std::string& name) const {
    return m_root + "/" + name;
}

std::string ScratchFolder::Windows(const std::string& name) const {
    std::string path = Posix(name);
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

std::wstring ScratchFolder::Wide(const std::string& name) const {
    const std::string narrow = Windows(name);
    return std::wstring(narrow.begin(), narrow.end());  // ASCII names only
}

void WriteText(const std::string& posixPath, const std::string& text) {
    std::ofstream(posixPath, std::ios::binary) << text;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadText(const std::string& posixPath) {
    std::ifstream in(posixPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& posixPath) {
    struct stat status {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(posixPath.c_str(), &status) == 0;
}

}  // namespace winplat_test
