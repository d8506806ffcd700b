#include "name_case.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string_view>

namespace winplat {
namespace {

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The entry of `folder` whose name is `name` but for case, if any.
std::optional<std::string> EntryIgnoringCase(const std::string& folder, const std::string& name) {
    DIR* entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (entries == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(entries)) {
        if (SameIgnoringCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

}  // namespace

std::string ResolveNameCase(const std::string& path) {
    if (Exists(path) || errno != ENOENT) {
        return path;
    }
    std::string resolved;  // the elements so far, each followed by '/'
    size_t start = 0;
    while (start < path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string element = path.substr(start, end - start);
        std::string candidate = resolved + element;
        if (!element.empty() && element != "." && element != ".." && !Exists(candidate)) {
            if (const std::optional<std::string> entry = EntryIgnoringCase(resolved, element)) {
                candidate = resolved + *entry;
            }
        }
        resolved = candidate;
        if (slash != std::string::npos) {
            resolved += '/';
        }
        start = end + 1;
    }
    return resolved;
}

}  // namespace winplat
