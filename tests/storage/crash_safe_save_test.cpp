// Saves of the database file that fail at any step, or are cut short by a
// process that dies, leave the old file byte for byte (or the complete new
// one) and no half-made copy beside it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "database_file.h"
#include "foundation/crash_safe_file.h"
#include "foundation/ioctl_codes.h"
#include "storage_fixture.h"
#include "winplat_host.h"

namespace storagetest {
namespace {

namespace fs = std::filesystem;

// The step of a save that fails, and how.
struct FailingStep {
    const char* name;
    WINPLAT_FILE_CALL call;
    DWORD error;
    bool fileSizeLimit;  // a real limit (RLIMIT_FSIZE) instead of an injected fault
};

// A save the adapter makes, and what it reports when the save fails.
enum class Save { AddRecord, DeleteRecord, DeleteEverything, OpenDatabase, CreateDatabase };

struct SavingSlot {
    const char* name;
    Save save;
    HRESULT failure;
};

void PrintTo(const FailingStep& step, std::ostream* out) {
    *out << step.name;
}
void PrintTo(const SavingSlot& slot, std::ostream* out) {
    *out << slot.name;
}

// Lowers the file-size limit for the life of the object, with SIGXFSZ
// ignored, so a write past it fails with EFBIG instead of killing the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    bool Active() const { return m_active; }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_active = false;
};

class CrashSafeSave : public StorageFixture {
  protected:
    void TearDown() override { WinplatClearFileFaults(); }

    // An empty database folder, an empty chip and an activated adapter (every
    // Attach would add one more log file to the process).
    void Restart() {
        for (const auto& entry : fs::directory_iterator(folder)) {
            fs::remove(entry.path());
        }
        if (Context() == nullptr) {
            ASSERT_EQ(Attach(), S_OK);
        }
        for (size_t n = 0; n < sim->Config().slotCount; ++n) {
            sim->SeedTemplate(n, qorsim::TemplateSlot{});
        }
        sim->ClearJournal();
        ASSERT_EQ(storage->Activate(&pipeline), S_OK);
    }

    // Two records with their templates on the chip, and (for OpenDatabase) a
    // record without one that the open will clear.
    void Prepare(Save save) {
        Restart();
        if (save == Save::CreateDatabase) {
            return;
        }
        CreateAndOpen();
        const WINBIO_IDENTITY first = SidIdentity(28, 0x10);
        const WINBIO_IDENTITY second = SecureIdentity(0x40);
        ASSERT_EQ(AddRecord(first, 1), S_OK);
        ASSERT_EQ(AddRecord(second, 2, {}, {}, {1, 2, 3}), S_OK);
        sim->SeedTemplate(0, ChipTemplate(first, 1));
        sim->SeedTemplate(1, ChipTemplate(second, 2));
        if (save == Save::OpenDatabase) {
            std::vector<DatabaseSlot> slots = DbSlots();
            slots.at(5) = RecordSlot(GuidIdentity(0x70), 4);
            WriteDbSlots(slots);
        }
    }

    HRESULT Run(Save save) {
        switch (save) {
            case Save::AddRecord:
                return AddRecord(GuidIdentity(0x60), 3);
            case Save::DeleteRecord:
                return DeleteRecord(SidIdentity(28, 0x10), 1);
            case Save::DeleteEverything:
                return DeleteRecord(WildcardIdentity(), WINBIO_SUBTYPE_ANY);
            case Save::OpenDatabase:
                return Open();
            case Save::CreateDatabase:
                return Create();
        }
        return E_UNEXPECTED;
    }

    // How many calls of `call` in the test's folder a successful run makes.
    ULONG CountCalls(Save save, WINPLAT_FILE_CALL call) {
        Prepare(save);
        WinplatClearFileFaults();
        WinplatSetFileFaultScope(folder.c_str());
        EXPECT_EQ(Run(save), S_OK);
        const ULONG count = WinplatFileCallCount(call);
        WinplatClearFileFaults();
        return count;
    }

    bool Exists() const { return fs::exists(DbFile()); }

    // Fails the `nth` next call of `call` in the test's folder, counting afresh.
    void FailInFolder(WINPLAT_FILE_CALL call, ULONG nth, DWORD error) const {
        WinplatClearFileFaults();
        WinplatSetFileFaultScope(folder.c_str());
        WinplatFailFileCall(call, nth, error);
    }
};

class SaveFailures : public CrashSafeSave,
                     public ::testing::WithParamInterface<std::tuple<SavingSlot, FailingStep>> {};

// Each save ends with the step that fails: the last call of its kind in the
// slot is the save's own. The save holds its temporary file open until its
// rename: a close that fails then loses nothing, the content being on disk
// and in place, and the save has succeeded.
TEST_P(SaveFailures, LeaveTheOldFileAndNoTemporaryFile) {
    const auto& [slot, step] = GetParam();
    const ULONG calls = step.fileSizeLimit ? 0 : CountCalls(slot.save, step.call);
    const Bytes saved = ReadDbFile();
    const bool afterRename = !step.fileSizeLimit && step.call == WINPLAT_FILE_CLOSE;
    const bool writesBytes = slot.save != Save::DeleteEverything;
    const bool writeStep = step.fileSizeLimit || step.call == WINPLAT_FILE_WRITE;
    if (!step.fileSizeLimit) {
        // Writing the empty file DeleteRecord leaves takes no write at all.
        ASSERT_EQ(calls == 0, !writesBytes && writeStep) << "calls " << calls;
    }

    Prepare(slot.save);
    const bool existed = Exists();
    const Bytes before = ReadDbFile();
    HRESULT hr = E_UNEXPECTED;
    if (step.fileSizeLimit) {
        // Half a 10-slot file fits, the rest does not.
        FileSizeLimit limit(600);
        ASSERT_TRUE(limit.Active());
        hr = Run(slot.save);
    } else {
        WinplatClearFileFaults();
        WinplatSetFileFaultScope(folder.c_str());
        // The errors a scanner causes are retried: they fail every attempt.
        const bool transient = step.error == ERROR_ACCESS_DENIED ||
                               step.error == ERROR_SHARING_VIOLATION ||
                               step.error == ERROR_LOCK_VIOLATION;
        const ULONG attempts = transient ? 1 + kCrashSafeRetries : 1;
        for (ULONG attempt = 0; calls != 0 && attempt < attempts; ++attempt) {
            WinplatFailFileCall(step.call, calls + attempt, step.error);
        }
        hr = Run(slot.save);
        WinplatClearFileFaults();
    }

    EXPECT_TRUE(StrayFiles().empty()) << ::testing::PrintToString(StrayFiles());
    if (!writesBytes && writeStep) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_TRUE(ReadDbFile().empty());
        return;
    }
    if (afterRename) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(ReadDbFile(), saved);
        return;
    }
    EXPECT_EQ(static_cast<uint32_t>(hr), static_cast<uint32_t>(slot.failure));
    EXPECT_EQ(Exists(), existed);
    EXPECT_EQ(ReadDbFile(), before);
    if (slot.save == Save::CreateDatabase) {
        // The chip is cleared only once the new file is there.
        EXPECT_EQ(sim->CountRequests(IOCTL_VENDOR_DELETERECORD), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFailures,
    ::testing::Combine(
        ::testing::Values(
            SavingSlot{"AddRecord", Save::AddRecord, WINBIO_E_DATABASE_CORRUPTED},
            SavingSlot{"DeleteRecord", Save::DeleteRecord, WINBIO_E_DATABASE_CORRUPTED},
            SavingSlot{"DeleteEverything", Save::DeleteEverything, WINBIO_E_DATABASE_CORRUPTED},
            SavingSlot{"OpenDatabase", Save::OpenDatabase, WINBIO_E_DATABASE_CORRUPTED},
            SavingSlot{"CreateDatabase", Save::CreateDatabase, WINBIO_E_DATABASE_CANT_CREATE}),
        ::testing::Values(
            FailingStep{"Open", WINPLAT_FILE_OPEN, ERROR_ACCESS_DENIED, false},
            FailingStep{"Write", WINPLAT_FILE_WRITE, ERROR_GEN_FAILURE, false},
            FailingStep{"DiskFullPartWay", WINPLAT_FILE_WRITE, ERROR_DISK_FULL, false},
            FailingStep{"Flush", WINPLAT_FILE_FLUSH, ERROR_GEN_FAILURE, false},
            FailingStep{"Close", WINPLAT_FILE_CLOSE, ERROR_GEN_FAILURE, false},
            FailingStep{"Rename", WINPLAT_FILE_RENAME, ERROR_SHARING_VIOLATION, false},
            FailingStep{"FileSizeLimit", WINPLAT_FILE_WRITE, 0, true})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Every file call of an AddRecord, failed in turn: the slot either succeeds
// with the new record saved or fails with the old file, never anything else.
TEST_F(CrashSafeSave, AnyFailingFileCallOfAnAddLeavesTheOldOrTheNewFile) {
    for (const WINPLAT_FILE_CALL call :
         {WINPLAT_FILE_OPEN, WINPLAT_FILE_READ, WINPLAT_FILE_WRITE, WINPLAT_FILE_FLUSH,
          WINPLAT_FILE_CLOSE, WINPLAT_FILE_RENAME, WINPLAT_FILE_DELETE}) {
        const ULONG calls = CountCalls(Save::AddRecord, call);
        const Bytes added = ReadDbFile();
        for (ULONG nth = 1; nth <= calls; ++nth) {
            SCOPED_TRACE(::testing::Message() << "call kind " << call << " number " << nth);
            Prepare(Save::AddRecord);
            const Bytes before = ReadDbFile();
            FailInFolder(call, nth, ERROR_GEN_FAILURE);
            const HRESULT hr = Run(Save::AddRecord);
            WinplatClearFileFaults();
            EXPECT_EQ(ReadDbFile(), SUCCEEDED(hr) ? added : before);
            EXPECT_TRUE(StrayFiles().empty());
        }
    }
}

// A temporary file a crash left behind is replaced by the next save, and the
// database is still written whole.
TEST_F(CrashSafeSave, LeftoverTemporaryFileIsReplaced) {
    Prepare(Save::AddRecord);
    const std::wstring leftover = TemporaryPathFor(DbPath());
    {
        std::ofstream out(fs::path(std::string(leftover.begin(), leftover.end())),
                          std::ios::binary);
        out << "half a database";
    }
    ASSERT_EQ(StrayFiles().size(), 1u);
    ASSERT_EQ(Run(Save::AddRecord), S_OK);
    EXPECT_TRUE(StrayFiles().empty());
    EXPECT_EQ(ReadDbFile().size(), 10 * kDatabaseSlotSize);
    EXPECT_EQ(DbSlots().at(2).IdentityType, kIdentityKindGuid);
}

// ---------------------------------------------------------------------------
// A scanner (antivirus, indexing, backup) opens the database for a moment
// without sharing delete: the rename over it fails until it lets go.

// Holds `path` open as a scanner does (reading, sharing reading and writing but
// not delete) from construction until Release, or until `holdFor` has passed
// on a thread of its own.
class Scanner {
  public:
    explicit Scanner(const std::wstring& path)
        : m_file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    Scanner(const std::wstring& path, std::chrono::milliseconds holdFor) : Scanner(path) {
        m_releaser = std::thread([this, holdFor] {
            std::this_thread::sleep_for(holdFor);
            Release();
        });
    }
    ~Scanner() {
        if (m_releaser.joinable()) {
            m_releaser.join();
        }
        Release();
    }
    bool Holds() const { return m_file != INVALID_HANDLE_VALUE; }
    void Release() {
        const HANDLE file = m_file.exchange(INVALID_HANDLE_VALUE);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }

  private:
    std::atomic<HANDLE> m_file;
    std::thread m_releaser;
};

constexpr std::chrono::milliseconds kMomentaryHold{60};

class ScannedSaves : public CrashSafeSave, public ::testing::WithParamInterface<SavingSlot> {};

// Released after a moment: the save waits and then succeeds, with the very
// file an unhindered save writes.
TEST_P(ScannedSaves, SucceedOnceAScannerLetsGoOfTheDatabase) {
    const SavingSlot& slot = GetParam();
    ASSERT_GT(CountCalls(slot.save, WINPLAT_FILE_RENAME), 0u);
    const Bytes saved = ReadDbFile();

    Prepare(slot.save);
    {
        Scanner scanner(DbPath(), kMomentaryHold);
        ASSERT_TRUE(scanner.Holds());
        EXPECT_EQ(Run(slot.save), S_OK);
    }
    EXPECT_EQ(ReadDbFile(), saved);
    EXPECT_TRUE(StrayFiles().empty()) << ::testing::PrintToString(StrayFiles());
}

// Held for longer than the retries: the slot fails as for any failed save,
// the file is byte for byte the old one, and the temporary file is gone.
TEST_P(ScannedSaves, FailAsBeforeWhenAScannerHoldsTheDatabaseThroughTheRetries) {
    const SavingSlot& slot = GetParam();
    Prepare(slot.save);
    const Bytes before = ReadDbFile();
    Scanner scanner(DbPath());
    ASSERT_TRUE(scanner.Holds());
    WinplatClearFileFaults();
    WinplatSetFileFaultScope(folder.c_str());
    EXPECT_EQ(static_cast<uint32_t>(Run(slot.save)), static_cast<uint32_t>(slot.failure));
    // The first rename and 10 retries, then no more.
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_RENAME), 11u);
    scanner.Release();
    EXPECT_EQ(ReadDbFile(), before);
    EXPECT_TRUE(StrayFiles().empty()) << ::testing::PrintToString(StrayFiles());
}

INSTANTIATE_TEST_SUITE_P(
    Slots, ScannedSaves,
    ::testing::Values(SavingSlot{"AddRecord", Save::AddRecord, WINBIO_E_DATABASE_CORRUPTED},
                      SavingSlot{"DeleteRecord", Save::DeleteRecord, WINBIO_E_DATABASE_CORRUPTED},
                      SavingSlot{"DeleteEverything", Save::DeleteEverything,
                                 WINBIO_E_DATABASE_CORRUPTED},
                      SavingSlot{"OpenDatabase", Save::OpenDatabase, WINBIO_E_DATABASE_CORRUPTED}),
    [](const auto& info) { return std::string(info.param.name); });

// A temporary file a crash left behind and a scanner now holds is not in the
// way: the save writes under another name at once, and the leftover goes with
// the first save after the scanner lets go.
TEST_F(CrashSafeSave, TemporaryFileHeldByAScannerIsRemovedOnceItLetsGo) {
    for (const Save save : {Save::AddRecord, Save::CreateDatabase}) {
        SCOPED_TRACE(save == Save::AddRecord ? "AddRecord" : "CreateDatabase");
        ASSERT_GT(CountCalls(save, WINPLAT_FILE_OPEN), 0u);
        const Bytes saved = ReadDbFile();
        Prepare(save);
        const std::wstring leftover = TemporaryPathFor(DbPath());
        std::ofstream(fs::path(std::string(leftover.begin(), leftover.end())), std::ios::binary)
            << "half a database";
        {
            Scanner scanner(leftover);
            ASSERT_TRUE(scanner.Holds());
            EXPECT_EQ(Run(save), S_OK);
            EXPECT_EQ(StrayFiles().size(), 1u) << ::testing::PrintToString(StrayFiles());
        }
        EXPECT_EQ(ReadDbFile(), saved);
        if (save == Save::AddRecord) {
            EXPECT_EQ(DeleteRecord(GuidIdentity(0x60), 3), S_OK);  // a save of its own
        } else {
            EXPECT_EQ(Open(), S_OK);  // which rewrites the file
        }
        EXPECT_TRUE(StrayFiles().empty()) << ::testing::PrintToString(StrayFiles());
    }
}

// ---------------------------------------------------------------------------
// Reads that fail part way are not shorter files.

struct FailingRead {
    const char* name;
    size_t fileSize;
    ULONG nth;  // the ReadFile call that fails
};

void PrintTo(const FailingRead& read, std::ostream* out) {
    *out << read.name;
}

class ReadFailures : public CrashSafeSave, public ::testing::WithParamInterface<FailingRead> {};

TEST_P(ReadFailures, FailTheLoadAndLeaveTheFileAlone) {
    ASSERT_EQ(Attach(), S_OK);
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(Open(), S_OK);
    std::vector<DatabaseSlot> slots(GetParam().fileSize / kDatabaseSlotSize);
    for (size_t n = 0; n < slots.size(); ++n) {
        slots[n] = RecordSlot(SidIdentity(20, static_cast<uint8_t>(0x10 + n)), 1);
    }
    Bytes file(reinterpret_cast<const uint8_t*>(slots.data()),
               reinterpret_cast<const uint8_t*>(slots.data()) + slots.size() * kDatabaseSlotSize);
    file.resize(GetParam().fileSize, 0);
    WriteDbFile(file);

    FailInFolder(WINPLAT_FILE_READ, GetParam().nth, ERROR_GEN_FAILURE);
    EXPECT_FALSE(LoadDatabase(*Context()));
    EXPECT_EQ(WinplatFileCallCount(WINPLAT_FILE_READ), GetParam().nth);
    WinplatClearFileFaults();
    EXPECT_EQ(Bytes(Context()->m_Database, Context()->m_Database + Context()->m_DatabaseSize),
              Bytes(Context()->m_DatabaseSize, 0));

    // Through the slots: a failed read is reported, and nothing is written.
    FailInFolder(WINPLAT_FILE_READ, GetParam().nth, ERROR_GEN_FAILURE);
    EXPECT_EQ(AddRecord(GuidIdentity(0x60), 3), WINBIO_E_DATABASE_CORRUPTED);
    WinplatClearFileFaults();
    EXPECT_EQ(ReadDbFile(), file);
    FailInFolder(WINPLAT_FILE_READ, GetParam().nth, ERROR_GEN_FAILURE);
    EXPECT_EQ(QueryBySubject(WildcardIdentity(), WINBIO_SUBTYPE_ANY), WINBIO_E_DATABASE_READ_ERROR);
    WinplatClearFileFaults();
    EXPECT_EQ(ReadDbFile(), file);
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadFailures,
                         ::testing::Values(FailingRead{"FirstRead", 1240, 1},
                                           FailingRead{"AfterHalfTheFile", 620, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Power loss: a process killed at a random moment of a loop of saves leaves
// exactly one complete image, the last one it finished or the one after it.

constexpr size_t kLargestImage = 255 * kDatabaseSlotSize;

// The image of generation `generation`: its number in the first 4 bytes, every
// other byte derived from it, so any mix of two images is seen.
Bytes Generation(uint32_t generation) {
    Bytes image(kLargestImage);
    std::memcpy(image.data(), &generation, sizeof(generation));
    uint32_t state = generation * 2654435761u + 1;
    for (size_t i = sizeof(generation); i < image.size(); ++i) {
        state = state * 1103515245u + 12345u;
        image[i] = static_cast<uint8_t>(state >> 16);
    }
    return image;
}

uint32_t GenerationOf(const Bytes& file) {
    uint32_t generation = 0;
    if (file.size() >= sizeof(generation)) {
        std::memcpy(&generation, file.data(), sizeof(generation));
    }
    return generation;
}

// The child: saves generation after generation, telling the parent each one
// that is complete. It only uses the file unit: no thread, no simulator.
[[noreturn]] void SaveForever(const std::wstring& path, uint32_t first, int report) {
    WINIBIO_STORAGE_CONTEXT context{};
    context.m_FilePath = path;
    for (uint32_t generation = first;; ++generation) {
        Bytes image = Generation(generation);
        context.m_Database = image.data();
        context.m_DatabaseSize = static_cast<ULONG>(image.size());
        if (!SaveDatabase(context)) {
            _exit(2);
        }
        if (write(report, &generation, sizeof(generation)) != sizeof(generation)) {
            _exit(3);
        }
    }
}

// The last generation the child reported before it died (0: none).
uint32_t LastReported(int report) {
    uint32_t last = 0;
    uint32_t generation = 0;
    while (read(report, &generation, sizeof(generation)) == sizeof(generation)) {
        last = generation;
    }
    return last;
}

TEST_F(CrashSafeSave, ProcessKilledDuringSavesLeavesOneCompleteImage) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const std::wstring path = DbPath();
    WriteDbFile(Generation(1));

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(4);
    uint32_t next = 2;
    int rounds = 0;
    int caughtMidSave = 0;
    for (; rounds < 200 && Clock::now() < deadline; ++rounds) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            SaveForever(path, next, report[1]);
        }
        close(report[1]);
        // Let it finish one save, then kill it anywhere in the following ones.
        uint32_t firstDone = 0;
        const bool started = read(report[0], &firstDone, sizeof(firstDone)) == sizeof(firstDone);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const uint32_t last = std::max(LastReported(report[0]), firstDone);
        close(report[0]);
        ASSERT_TRUE(started) << "round " << rounds << ": the child saved nothing";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "round " << rounds << ": the child stopped by itself, status " << status;

        const Bytes file = ReadDbFile();
        const uint32_t found = GenerationOf(file);
        ASSERT_TRUE(found == last || found == last + 1)
            << "round " << rounds << ": generation " << found << " after " << last;
        ASSERT_EQ(file, Generation(found)) << "round " << rounds << ": a partial image";
        caughtMidSave += found == last + 1 ? 1 : 0;
        next = found + 1;
    }
    EXPECT_GE(rounds, 20);
    // The next save in this process leaves no temporary file behind.
    WINIBIO_STORAGE_CONTEXT context{};
    context.m_FilePath = path;
    Bytes image = Generation(next);
    context.m_Database = image.data();
    context.m_DatabaseSize = static_cast<ULONG>(image.size());
    ASSERT_TRUE(SaveDatabase(context));
    EXPECT_EQ(ReadDbFile(), image);
    EXPECT_TRUE(StrayFiles().empty());
    std::printf("power loss: %d rounds, %d killed between rename and report\n", rounds,
                caughtMidSave);
}

}  // namespace
}  // namespace storagetest
