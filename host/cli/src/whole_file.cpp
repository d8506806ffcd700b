#include "whole_file.h"

#include <filesystem>
#include <fstream>

namespace wbiohost {

namespace fs = std::filesystem;

std::string FreshNameOf(const std::string& path) {
    return path + ".new";
}

WholeFileResult WriteWholeFile(const std::string& path, const std::string& text) {
    const std::string fresh = FreshNameOf(path);
    std::error_code ignored;
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            fs::remove(fresh, ignored);
            return {WholeFileWrite::NotWritten, std::string()};
        }
    }
    std::error_code renamed;
    fs::rename(fresh, path, renamed);
    if (renamed) {
        fs::remove(fresh, ignored);
        return {WholeFileWrite::NotRenamed, renamed.message()};
    }
    return {};
}

}  // namespace wbiohost
