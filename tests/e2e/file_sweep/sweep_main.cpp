// The sweep runs thousands of attachments. Each Attach adds a log sink that
// the library keeps until it is unloaded, so $PROGRAMDATA points at a fresh
// folder without the log folder in it: the adapters then write no log files,
// and a line does not cost one write per attachment made so far. The sweep's
// folders go on a memory file system where there is one: it does not test what
// reaches the disk (the power-loss tests do), and thousands of saves, each
// flushing a file and its folder to a disk, would take most of its time.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sweep_adapters.h"

namespace filesweep {

const qorhost::LoadedAdapters& SweepAdapters() {
    static const qorhost::LoadedAdapters* adapters = [] {
        auto* loaded = new qorhost::LoadedAdapters;
        const qorhost::LoadError error =
            qorhost::LoadAdapters(qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER), loaded);
        if (error) {
            std::fprintf(stderr, "cannot load the adapters: %s\n", error.message.c_str());
            std::abort();
        }
        return loaded;
    }();
    return *adapters;
}

}  // namespace filesweep

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored) && access("/dev/shm", W_OK) == 0) {
        setenv("TMPDIR", "/dev/shm", 1);
    }
    std::string root = (std::filesystem::temp_directory_path() / "qor-file-sweep-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) {
        return 2;
    }
    setenv("PROGRAMDATA", root.c_str(), 1);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(root, ignored);
    return result;
}
