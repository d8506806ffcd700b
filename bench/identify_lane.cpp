/*
 * Builds a simulated unit ready to identify one enrolled finger, and records the driver requests
 * and log lines of one identification. The constructor points PROGRAMDATA at a new folder, then
 * seeds the chip and opens the pipeline over it, after which Identify can be repeated. The folders
 * made are kept in one locked list until RemoveLogFolders, and the loaded adapters are shared by
 * all lanes. A setup failure ends the process, while a failed Identify returns false.
 */
#include "identify_lane.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "allocation_counter.h"
#include "host/capture_cycle.h"
#include "host/engine_matching.h"

namespace benchlane {
namespace {

namespace fs = std::filesystem;

struct Folders {
    std::mutex mutex;
    std::vector<std::string> made;
};

Folders& MadeFolders() {
    static Folders folders;
    return folders;
}

}  // namespace

std::string UseNewLogFolder(bool createLogFolder) {
    // mkdtemp replaces the six X's in place, so afterwards the string holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "qorbench-programdata.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const fs::path logFolder = fs::path(pattern) / "Velmora" / "WBDI";
    if (createLogFolder) {
        fs::create_directories(logFolder);
    }
    setenv("PROGRAMDATA", pattern.c_str(), 1);
    Folders& folders = MadeFolders();
    const std::lock_guard lock(folders.mutex);
    folders.made.push_back(pattern);
    return logFolder.string();
}

void RemoveLogFolders() {
    Folders& folders = MadeFolders();
    const std::lock_guard lock(folders.mutex);
    for (const std::string& folder : folders.made) {
        // The error_code overload reports a failed removal instead of throwing, so the remaining
        // folders are still tried.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    folders.made.clear();
}

const qorhost::LoadedAdapters& Adapters() {
    static const qorhost::LoadedAdapters& adapters = []() -> const qorhost::LoadedAdapters& {
        // Never deleted, so no static destructor unloads the libraries while something still uses
        // their tables.
        auto* loaded = new qorhost::LoadedAdapters;
        qorhost::AdapterPaths paths = qorhost::DefaultAdapterPaths(QOR_ADAPTER_LIBRARY_FOLDER);
        paths.storage.clear();
        const qorhost::LoadError error = qorhost::LoadAdapters(paths, loaded);
        if (error) {
            std::fprintf(stderr, "cannot load the adapters: %s\n", error.message.c_str());
            std::exit(1);
        }
        return *loaded;
    }();
    return adapters;
}

IdentifyLane::IdentifyLane(bool withLogFile) : m_logFolder(UseNewLogFolder(withLogFile)) {
    m_sim = std::make_unique<qorsim::SimulatedSensor>();
    qorsim::TemplateSlot slot;
    // The identity's numbers are stored low byte first: 0xF4, 1 at the end is 244 + 256 = 500.
    slot.inUse = true;
    slot.hostUuid = m_sim->Config().hostUuid;
    slot.kind = 0;
    slot.subFactor = 3;
    // S-1-5-21-1-2-3-500
    slot.identity = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0,    1,
                     0, 0, 0, 2, 0, 0, 0, 3, 0,  0, 0, 0xF4, 1};
    slot.finger = kEnrolledFinger;
    // Seeded before the pipeline opens, so the template is on the chip from the start.
    m_sim->SeedTemplate(0, slot);
    m_pipeline = std::make_unique<qorhost::AttachedPipeline>(qorhost::UniqueHandle(m_sim->Open()),
                                                             Adapters().Tables());
    const char* failed = "";
    if (m_pipeline->Open(&failed) != S_OK) {
        std::fprintf(stderr, "the unit did not open: %s\n", failed);
        std::exit(1);
    }
}

IdentifyLane::~IdentifyLane() {
    // The pipeline holds a handle opened on the simulator, so it must go first.
    m_pipeline.reset();
    m_sim.reset();
}

bool IdentifyLane::Identify() {
    {
        // A finger on the sensor is no work of the host's.
        const alloccount::NotCounted finger;
        m_sim->Touch(kEnrolledFinger);
    }
    if (qorhost::CaptureAndPush(Pipeline(), WINBIO_PURPOSE_IDENTIFY).result != S_OK) {
        return false;
    }
    WINBIO_IDENTITY identity = {};
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    WINBIO_REJECT_DETAIL rejectDetail = 0;
    return qorhost::EngineIdentify(Pipeline(), &identity, &subFactor, &rejectDetail) == S_OK;
}

namespace {

// Every file of `folder` with its size.
std::vector<std::pair<fs::path, uintmax_t>> FileSizes(const std::string& folder) {
    std::vector<std::pair<fs::path, uintmax_t>> sizes;
    for (const auto& entry : fs::directory_iterator(folder)) {
        sizes.emplace_back(entry.path(), entry.file_size());
    }
    return sizes;
}

}  // namespace

// Notes the log sizes first and then reads each file from its old end: a file of 500 bytes before
// the run is read from byte 500. A file that first appears during the run is not read.
RecordedIdentification RecordOneIdentification(IdentifyLane& lane) {
    const auto before = FileSizes(lane.LogFolder());
    // Whatever the journal held before must not count towards this identification.
    lane.Sim().ClearJournal();
    if (!lane.Identify()) {
        std::fprintf(stderr, "the recorded identification failed\n");
        std::exit(1);
    }
    RecordedIdentification recorded;
    recorded.requests = lane.Sim().Journal();
    for (const auto& [path, size] : before) {
        std::ifstream file(path, std::ios::binary);
        file.seekg(static_cast<std::streamoff>(size));
        std::string line;
        while (std::getline(file, line)) {
            // getline strips the line feed, so it is put back.
            recorded.logLines.push_back(line + "\n");
        }
    }
    return recorded;
}

}  // namespace benchlane
