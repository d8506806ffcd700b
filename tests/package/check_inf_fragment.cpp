// Checks the adapters' INF fragment: prints each fault and fails, or says it holds.
//
//   check_inf_fragment <fragment.inf> <sensor dll> <engine dll> <storage dll>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "adapter_fragment_check.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FRAGMENT.inf SENSOR.dll ENGINE.dll STORAGE.dll\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    const auto problems = qor::package::CheckAdapterFragment(
        qor::package::InfDocument::Parse(text.str()), {argv[2], argv[3], argv[4]});
    for (const auto& problem : problems) {
        std::printf("%s: %s\n", argv[1], problem.c_str());
    }
    if (!problems.empty()) {
        return 1;
    }
    std::printf("%s: the fragment holds\n", argv[1]);
    return 0;
}
