#pragma once
// What the adapters' INF fragment must hold for the biometric service to build
// a unit from it: the checks return one message per fault, empty when it holds.

#include <string>
#include <vector>

#include "inf_document.h"

namespace qor::package {

// The file names the Windows build gives the three adapter DLLs.
struct AdapterFiles {
    std::string sensor;
    std::string engine;
    std::string storage;
};

std::vector<std::string> CheckAdapterFragment(const InfDocument& inf, const AdapterFiles& files);

}  // namespace qor::package
