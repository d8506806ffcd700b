#include "log_shares.h"

#include <algorithm>

namespace testsupport {

namespace {

bool Contains(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

// The longest start of `next` that ends `lines`.
size_t Overlap(const std::vector<std::string>& lines, const std::vector<std::string>& next) {
    for (size_t length = std::min(lines.size(), next.size()); length > 0; --length) {
        if (std::equal(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(length),
                       lines.end() - static_cast<std::ptrdiff_t>(length))) {
            return length;
        }
    }
    return 0;
}

}  // namespace

std::vector<std::string> MergeLogShares(const std::vector<std::vector<std::string>>& shares) {
    std::vector<std::string> merged;
    for (const std::vector<std::string>& share : shares) {
        if (Contains(merged, share)) {
            continue;
        }
        const size_t overlap = Overlap(merged, share);
        merged.insert(merged.end(), share.begin() + static_cast<std::ptrdiff_t>(overlap),
                      share.end());
    }
    return merged;
}

}  // namespace testsupport
