// The lines of one adapter's log files put back into one sequence. A line goes
// to the file of every unit attached at the time, so the files' new lines
// overlap: a file opened while another was open starts with the other's last
// lines, and a file opened and closed inside another's life is wholly in it.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// `shares` holds each file's new lines, files in the order they were opened
// (their names carry the time). Each line is taken once.
std::vector<std::string> MergeLogShares(const std::vector<std::vector<std::string>>& shares);

}  // namespace testsupport
