// The storage adapter at the largest chip (255 slots, a 31,620-byte file):
// AddRecord, a repeated QueryBySubject and OpenDatabase with its
// reconciliation, each beside its floor, the file work it cannot avoid: a bare
// read of the file plus a crash-safe write of it (temporary file, flush,
// rename, folder flush). Each figure carries its ratio to its floor
// (`x_floor`), measured in the same run.
//
// The log keeps every sink for the life of the process, so each unit's Attach
// would make every later line go to one more file. The three units are
// therefore attached once, before any benchmark runs, and only the first one
// in a folder with the log folder: the others get sinks without a file, and
// every line is written once, as in a process with one unit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database_slot.h"
#include "floor_ratio.h"
#include "foundation/messages.h"
#include "sim/simulated_sensor.h"
#include "storage_context.h"
#include "wbf.h"

extern "C" HRESULT WbioQueryStorageInterface(PWINBIO_STORAGE_INTERFACE* StorageInterface);

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kSlots = 255;
constexpr WINBIO_BIOMETRIC_SUBTYPE kFinger = 2;

std::string MakeFolder(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / stem).string() + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// A 28-byte account SID S-1-5-21-1-2-3-<n>.
WINBIO_IDENTITY Sid(uint32_t n) {
    WINBIO_IDENTITY identity = {};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = 28;
    const uint8_t head[24] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    std::memcpy(identity.Value.AccountSid.Data, head, sizeof(head));
    std::memcpy(identity.Value.AccountSid.Data + 24, &n, sizeof(n));
    return identity;
}

DatabaseSlot RecordOf(uint32_t n) {
    const WINBIO_IDENTITY identity = Sid(n);
    DatabaseSlot slot = {};
    slot.InUse = kSlotUsed;
    slot.IdentityType = kIdentityKindSid;
    slot.SubFactor = kFinger;
    slot.IdentitySize = 28;
    std::memcpy(slot.IdentityValue, identity.Value.AccountSid.Data, 28);
    slot.AccountSidSize = 28;
    std::memcpy(slot.AccountSid, identity.Value.AccountSid.Data, 28);
    return slot;
}

// The file with records in the first `used` slots.
std::vector<uint8_t> DatabaseImageBytes(size_t used) {
    std::vector<uint8_t> bytes(kSlots * sizeof(DatabaseSlot));
    for (size_t n = 0; n < used; ++n) {
        const DatabaseSlot slot = RecordOf(static_cast<uint32_t>(n));
        std::memcpy(bytes.data() + n * sizeof(DatabaseSlot), &slot, sizeof(slot));
    }
    return bytes;
}

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror("write");
        std::exit(1);
    }
    ::close(fd);
}

// The floor: what any correct save of this file costs.
void ReadThenSaveCrashSafely(const std::string& path, std::vector<uint8_t>& buffer) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    benchmark::DoNotOptimize(got);
    const std::string temporary = path + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const ssize_t put = ::write(fd, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(put);
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), path.c_str());
    const int folder = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
}

// A storage adapter attached over a simulated chip of 255 slots with host UUIDs,
// its database created and opened in a folder of its own.
class Unit {
  public:
    Unit(bool chipHoldsEveryRecord, bool withLogFile) : m_folder(MakeFolder("qorbench-storage")) {
        // The common application data folder of this unit's Attach.
        setenv("PROGRAMDATA", m_folder.c_str(), 1);
        if (withLogFile) {
            fs::create_directories(fs::path(m_folder) / "Velmora" / "WBDI");
        }
        PWINBIO_STORAGE_INTERFACE table = nullptr;
        WbioQueryStorageInterface(&table);
        m_storage = table;
        qorsim::SimConfig config;
        config.slotCount = kSlots;
        config.hostUuidFlag = true;
        m_sim = std::make_unique<qorsim::SimulatedSensor>(config);
        m_pipeline.SensorHandle = m_sim->Open();
        m_pipeline.EngineHandle = INVALID_HANDLE_VALUE;
        m_pipeline.StorageHandle = INVALID_HANDLE_VALUE;
        m_pipeline.StorageInterface = m_storage;
        m_path = m_folder + "/templates.db";
        m_widePath.assign(m_path.begin(), m_path.end());
        if (m_storage->Attach(&m_pipeline) != S_OK || Create() != S_OK) {
            std::fprintf(stderr, "storage setup failed\n");
            std::exit(1);
        }
        if (chipHoldsEveryRecord) {
            for (uint32_t n = 0; n < kSlots; ++n) {
                const DatabaseSlot record = RecordOf(n);
                qorsim::TemplateSlot chip;
                chip.inUse = true;
                chip.kind = record.IdentityType;
                chip.subFactor = record.SubFactor;
                std::memcpy(chip.identity.data(), record.IdentityValue, 32);
                chip.hostUuid = config.hostUuid;
                chip.finger = 1000 + n;
                m_sim->SeedTemplate(n, chip);
            }
            WriteWhole(m_path, DatabaseImageBytes(kSlots));
        }
        if (Open() != S_OK) {
            std::fprintf(stderr, "storage open failed\n");
            std::exit(1);
        }
    }
    ~Unit() {
        m_storage->Detach(&m_pipeline);
        CloseHandle(m_pipeline.SensorHandle);
        m_sim.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    HRESULT Create() {
        WINBIO_UUID id = {1, 2, 3, {4}};
        WINBIO_UUID format = {5, 6, 7, {8}};
        return m_storage->CreateDatabase(&m_pipeline, &id, WINBIO_TYPE_FINGERPRINT, &format,
                                         m_widePath.c_str(), L"", 0, 0);
    }
    HRESULT Open() {
        WINBIO_UUID id = {1, 2, 3, {4}};
        return m_storage->OpenDatabase(&m_pipeline, &id, m_widePath.c_str(), L"");
    }
    HRESULT Add(const WINBIO_IDENTITY& identity) {
        WINBIO_IDENTITY copy = identity;
        WINBIO_STORAGE_RECORD record = {};
        record.Identity = &copy;
        record.SubFactor = kFinger;
        return m_storage->AddRecord(&m_pipeline, &record);
    }
    HRESULT Query(const WINBIO_IDENTITY& identity) {
        WINBIO_IDENTITY copy = identity;
        return m_storage->QueryBySubject(&m_pipeline, &copy, WINBIO_SUBTYPE_ANY);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_folder;
    std::string m_path;
    std::wstring m_widePath;
    const WINBIO_STORAGE_INTERFACE* m_storage = nullptr;
    std::unique_ptr<qorsim::SimulatedSensor> m_sim;
    WINBIO_PIPELINE m_pipeline = {};
};

// The units, attached in main before the benchmarks run.
std::unique_ptr<Unit> g_emptyChip;  // AddRecord and the floors
std::unique_ptr<Unit> g_queried;    // QueryBySubject
std::unique_ptr<Unit> g_fullChip;   // OpenDatabase, 255 templates of this host

benchfloor::FloorTimes g_addFloor;
benchfloor::FloorTimes g_saveFloor;

void BM_AddRecordFloor(benchmark::State& state) {
    Unit& unit = *g_emptyChip;
    const std::vector<uint8_t> almostFull = DatabaseImageBytes(kSlots - 1);
    std::vector<uint8_t> buffer(almostFull.size());
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteWhole(unit.Path(), almostFull);
        state.ResumeTiming();
        const benchfloor::Stopwatch watch;
        ReadThenSaveCrashSafely(unit.Path(), buffer);
        seconds += watch.Seconds();
    }
    g_addFloor.Note(state.iterations(), seconds / static_cast<double>(state.iterations()));
}

void BM_ReadAndCrashSafeWriteFloor(benchmark::State& state) {
    Unit& unit = *g_emptyChip;
    WriteWhole(unit.Path(), DatabaseImageBytes(kSlots));
    std::vector<uint8_t> buffer(kSlots * sizeof(DatabaseSlot));
    const benchfloor::Stopwatch watch;
    for (auto _ : state) {
        ReadThenSaveCrashSafely(unit.Path(), buffer);
    }
    g_saveFloor.Note(state.iterations(), watch.Seconds() / static_cast<double>(state.iterations()));
}

// AddRecord into the last free slot of 255; the file is put back between rounds.
void BM_AddRecord(benchmark::State& state) {
    Unit& unit = *g_emptyChip;
    const std::vector<uint8_t> almostFull = DatabaseImageBytes(kSlots - 1);
    const WINBIO_IDENTITY newcomer = Sid(9999);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteWhole(unit.Path(), almostFull);
        state.ResumeTiming();
        const benchfloor::Stopwatch watch;
        if (unit.Add(newcomer) != S_OK) {
            state.SkipWithError("AddRecord failed");
            return;
        }
        seconds += watch.Seconds();
    }
    g_addFloor.SetRatio(state, seconds);
}

// The second and later queries of a loop work on the image in memory; the
// ratio is against a read and a crash-safe write of the file all the same.
void BM_QueryBySubjectRepeated(benchmark::State& state) {
    Unit& unit = *g_queried;
    WriteWhole(unit.Path(), DatabaseImageBytes(kSlots));
    const WINBIO_IDENTITY wanted = Sid(200);
    unit.Query(wanted);
    const benchfloor::Stopwatch watch;
    for (auto _ : state) {
        if (unit.Query(wanted) != S_OK) {
            state.SkipWithError("QueryBySubject failed");
            return;
        }
    }
    g_saveFloor.SetRatio(state, watch.Seconds());
}

// OpenDatabase of 255 records against 255 templates of this host: the chip's
// table read, the file read, every template matched, the file saved.
void BM_OpenDatabaseReconcile(benchmark::State& state) {
    Unit& unit = *g_fullChip;
    const benchfloor::Stopwatch watch;
    for (auto _ : state) {
        if (unit.Open() != S_OK) {
            state.SkipWithError("OpenDatabase failed");
            return;
        }
    }
    g_saveFloor.SetRatio(state, watch.Seconds());
}

BENCHMARK(BM_AddRecordFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAndCrashSafeWriteFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryBySubjectRepeated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenDatabaseReconcile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Each unit's folder is its application data folder; only the first one
    // holds the log folder, so the storage library has one log file.
    g_emptyChip = std::make_unique<Unit>(false, true);
    g_queried = std::make_unique<Unit>(false, false);
    g_fullChip = std::make_unique<Unit>(true, false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fullChip.reset();
    g_queried.reset();
    g_emptyChip.reset();
    return 0;
}
