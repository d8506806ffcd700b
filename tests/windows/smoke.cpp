// Loads each adapter DLL as the biometric service does, checks its interface
// table and calls the slots that need no driver. Each adapter is attached on a
// pipeline whose sensor handle is a named pipe: a device that knows none of the
// vendor requests (it answers them "not supported"), so Attach goes on with the
// defaults. Attach must open its log file in the common application-data folder. Prints one line
// per check and "N passed, M failed"; exits 0 only when every check passed.
#include <string>
#include <type_traits>

#include "database_check.h"
#include "log_folder.h"
#include "smoke_tally.h"
#include "wbf.h"

namespace {

// The first and last bytes of every log file an adapter writes.
constexpr char kLogStartLine[] = ">>>>>>Velmora Log Start \n";
// The line feed comes before the carriage return. ReadAdapterLog hands over raw bytes, so EndsWith
// needs both in this order.
const std::string kLogEndLine = ">>>>>>End \n\r";

// What one adapter DLL must hand out.
struct AdapterFacts {
    const char* name;
    const wchar_t* dll;
    // Narrow text, unlike the DLL's name, because GetProcAddress takes only narrow names.
    const char* exportName;
    const wchar_t* logPrefix;  // "Sensor" for Sensor_<time>.txt
    const char* attachName;    // the Attach slot's operation name in its log
    bool asksChipAtAttach;     // engine and storage read the enrollment parameters
    WINBIO_ADAPTER_INTERFACE_VERSION version;
    WINBIO_ADAPTER_TYPE type;
    // In bytes; compared with the Size field that the table itself states, not with sizeof the
    // interface type.
    SIZE_T size;
};

// These overloads let the RunAdapter template fill the right pipeline member: the static type of
// its table pointer makes the choice.
void Place(WINBIO_PIPELINE& pipeline, const WINBIO_SENSOR_INTERFACE* table) {
    pipeline.SensorInterface = table;
}
void Place(WINBIO_PIPELINE& pipeline, const WINBIO_ENGINE_INTERFACE* table) {
    pipeline.EngineInterface = table;
}
void Place(WINBIO_PIPELINE& pipeline, const WINBIO_STORAGE_INTERFACE* table) {
    pipeline.StorageInterface = table;
}

// The unnamed table pointer is never read; its type alone selects which context is looked at.
bool HasContext(const WINBIO_PIPELINE& pipeline, const WINBIO_SENSOR_INTERFACE*) {
    return pipeline.SensorContext != nullptr;
}
bool HasContext(const WINBIO_PIPELINE& pipeline, const WINBIO_ENGINE_INTERFACE*) {
    return pipeline.EngineContext != nullptr;
}
bool HasContext(const WINBIO_PIPELINE& pipeline, const WINBIO_STORAGE_INTERFACE*) {
    return pipeline.StorageContext != nullptr;
}

// A handle whose device knows no vendor request: the server end of a named pipe
// of this process, opened for overlapped I/O as a sensor's handle is.
HANDLE DeviceWithoutVendorRequests() {
    // The pipe allows one instance, so a second call fails while the first handle is open.
    // RunAdapter therefore has to close its handle before the next adapter's turn.
    return CreateNamedPipeW(L"\\\\.\\pipe\\qor-smoke-sensor",
                            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 64, 64, 0,
                            nullptr);
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // GetModuleFileNameW returns the buffer size when it cuts a path short, so a length of
    // MAX_PATH gives an empty text here instead of a broken path.
    std::wstring folder(path, length < MAX_PATH ? length : 0);
    const size_t separator = folder.find_last_of(L"\\/");
    // The separator is dropped: "C:\t\smoke.exe" gives "C:\t", and the caller adds the backslash.
    return separator == std::wstring::npos ? std::wstring() : folder.substr(0, separator);
}

// Searching backwards from position 0 can match only at the very start, so the rest of a long log
// is not scanned.
bool StartsWith(const std::string& text, const char* head) {
    return text.rfind(head, 0) == 0;
}

// The size test must come first because the subtraction is unsigned: 5 bytes of text less a
// 12-byte tail would wrap to a huge position, and compare would throw.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

template <typename Interface>
void CheckTable(SmokeTally& tally, const AdapterFacts& facts, const Interface& table) {
    tally.Expect(table.Version.MajorVersion == facts.version.MajorVersion &&
                     table.Version.MinorVersion == facts.version.MinorVersion,
                 facts.name, "interface version");
    tally.Expect(table.Type == facts.type, facts.name, "adapter type");
    tally.Expect(table.Size == facts.size, facts.name, "table size");
}

// RunAdapter calls this before Attach, while the pipeline holds no context, so both slots have to
// answer without one.
template <typename Interface>
void CheckPowerAndControlUnit(SmokeTally& tally, const AdapterFacts& facts, const Interface& table,
                              WINBIO_PIPELINE& pipeline) {
    tally.ExpectHr(table.NotifyPowerChange(&pipeline, PBT_APMSUSPEND), S_OK, facts.name,
                   "NotifyPowerChange(suspend)");
    tally.ExpectHr(table.NotifyPowerChange(&pipeline, PBT_APMRESUMESUSPEND), E_INVALIDARG,
                   facts.name, "NotifyPowerChange(resume from suspend) is refused");

    constexpr ULONG kUnknownCode = 0x00220000;
    UCHAR send[4] = {};
    UCHAR receive[4] = {};
    // Both outputs start at 7 so that the zeros expected below can only come from the call itself.
    SIZE_T received = 7;
    ULONG status = 7;
    tally.ExpectHr(table.ControlUnit(&pipeline, kUnknownCode, send, sizeof send, receive,
                                     sizeof receive, &received, &status),
                   E_INVALIDARG, facts.name, "ControlUnit refuses an unknown code");
    tally.Expect(received == 0 && status == 0, facts.name,
                 "ControlUnit clears its outputs before refusing");
    // The code is the same unknown one as before, yet the expected answer changes from
    // E_INVALIDARG to E_POINTER: the buffer has to be checked before the code.
    tally.ExpectHr(table.ControlUnit(&pipeline, kUnknownCode, nullptr, 0, receive, sizeof receive,
                                     &received, &status),
                   E_POINTER, facts.name, "ControlUnit refuses a null send buffer");
}

template <typename Interface, typename ExtendedInfo>
void RunAdapter(SmokeTally& tally, const AdapterFacts& facts) {
    // As an installer would, the folder is made before the adapter runs.
    const std::wstring logFolder = PrepareLogFolder(facts.logPrefix);
    if (!tally.Expect(!logFolder.empty(), facts.name, "the log folder is ready")) {
        return;
    }
    const HMODULE library = LoadLibraryW((ProgramFolder() + L"\\" + facts.dll).c_str());
    if (!tally.Expect(library != nullptr, facts.name, "LoadLibraryW")) {
        return;
    }
    using Query = HRESULT(WINAPI*)(Interface**);
    const auto query =
        reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(library, facts.exportName)));
    Interface* table = nullptr;
    if (tally.Expect(query != nullptr, facts.name, "GetProcAddress of the export") &&
        tally.ExpectHr(query(&table), S_OK, facts.name, "the export hands out its table") &&
        tally.Expect(table != nullptr, facts.name, "the table's address")) {
        CheckTable(tally, facts, *table);

        const HANDLE sensor = DeviceWithoutVendorRequests();
        tally.Expect(sensor != INVALID_HANDLE_VALUE, facts.name, "a device for the sensor handle");
        WINBIO_PIPELINE pipeline{};
        pipeline.SensorHandle = sensor;
        pipeline.EngineHandle = INVALID_HANDLE_VALUE;
        pipeline.StorageHandle = INVALID_HANDLE_VALUE;
        Place(pipeline, table);
        CheckPowerAndControlUnit(tally, facts, *table, pipeline);

        tally.ExpectHr(table->Attach(&pipeline), S_OK, facts.name,
                       "Attach on a device without vendor requests");
        tally.Expect(HasContext(pipeline, table), facts.name, "Attach stores its context");

        ExtendedInfo info;
        FillMemory(&info, sizeof info, 0xCC);
        tally.ExpectHr(table->QueryExtendedInfo(&pipeline, &info, sizeof info), S_OK, facts.name,
                       "QueryExtendedInfo");
        tally.Expect(info.Factor == WINBIO_TYPE_FINGERPRINT, facts.name,
                     "QueryExtendedInfo gives the fingerprint factor (8)");

        std::string log;
        const bool found = ReadAdapterLog(logFolder, facts.logPrefix, log);
        tally.Expect(found, facts.name, "Attach opened a log file in the log folder");
        tally.Expect(StartsWith(log, kLogStartLine), facts.name, "the log file's first line");
        tally.Expect(log.find(facts.attachName) != std::string::npos, facts.name,
                     "the log has Attach's lines");
        if (facts.asksChipAtAttach) {
            tally.Expect(log.find("not support GetEnrollNum IoControl") != std::string::npos,
                         facts.name, "the log tells that the chip did not answer");
        }

        if constexpr (std::is_same_v<Interface, WINBIO_STORAGE_INTERFACE>) {
            CheckCreateDatabase(tally, *table, pipeline, logFolder);
        }

        tally.ExpectHr(table->Detach(&pipeline), S_OK, facts.name, "Detach");
        tally.Expect(!HasContext(pipeline, table), facts.name, "Detach clears the context");
        if (sensor != INVALID_HANDLE_VALUE) {
            CloseHandle(sensor);
        }
    }
    tally.Expect(FreeLibrary(library) != FALSE, facts.name, "FreeLibrary");
    // Detach closed the unit's file with the end line.
    std::string log;
    tally.Expect(ReadAdapterLog(logFolder, facts.logPrefix, log) && EndsWith(log, kLogEndLine),
                 facts.name, "the log file ends with the end line after Detach");
}

}  // namespace

// The adapters run strictly one after another and share one tally, so an adapter that fails early
// does not keep the others from being checked.
int main() {
    SmokeTally tally;
    // The braces fill AdapterFacts in member order, so a new member there has to be matched in
    // each of these lists.
    RunAdapter<WINBIO_SENSOR_INTERFACE, WINBIO_EXTENDED_SENSOR_INFO>(tally,
                                                                     {"sensor",
                                                                      L"QorSensorAdapter.dll",
                                                                      "WbioQuerySensorInterface",
                                                                      L"Sensor",
                                                                      "SensorAdapterAttach",
                                                                      false,
                                                                      {6, 0},
                                                                      WINBIO_ADAPTER_TYPE_SENSOR,
                                                                      280});
    RunAdapter<WINBIO_ENGINE_INTERFACE, WINBIO_EXTENDED_ENGINE_INFO>(tally,
                                                                     {"engine",
                                                                      L"QorEngineAdapter.dll",
                                                                      "WbioQueryEngineInterface",
                                                                      L"Engine",
                                                                      "EngineAdapterAttach",
                                                                      true,
                                                                      {6, 0},
                                                                      WINBIO_ADAPTER_TYPE_ENGINE,
                                                                      360});
    // Storage is expected to state interface version 5.0, where the other two state 6.0.
    RunAdapter<WINBIO_STORAGE_INTERFACE, WINBIO_EXTENDED_STORAGE_INFO>(tally,
                                                                       {"storage",
                                                                        L"QorStorageAdapter.dll",
                                                                        "WbioQueryStorageInterface",
                                                                        L"Storage",
                                                                        "StorageAdapterAttach",
                                                                        true,
                                                                        {5, 0},
                                                                        WINBIO_ADAPTER_TYPE_STORAGE,
                                                                        272});
    // The exit code is 0 only if nothing failed and at least one check passed.
    return tally.Close();
}
