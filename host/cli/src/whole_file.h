// A small file of wbiohost's own (settings, a database's owner) written whole:
// into "<path>.new", then renamed over the file, so a reader finds the old
// text or the new one, never half of either.
#pragma once

#include <string>

namespace wbiohost {

enum class WholeFileWrite { Done, NotWritten, NotRenamed };

struct WholeFileResult {
    WholeFileWrite step = WholeFileWrite::Done;
    std::string reason;  // the system's words for a failed rename
};

// Writes `text` as the whole content of `path`; on failure no "<path>.new" is
// left and the file is as it was.
WholeFileResult WriteWholeFile(const std::string& path, const std::string& text);

std::string FreshNameOf(const std::string& path);

}  // namespace wbiohost
