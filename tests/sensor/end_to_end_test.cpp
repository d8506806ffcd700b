// The built library as the service meets it: loaded by the host's loader from
// its file, one export, no other adapter needed, and a whole attach-capture-
// detach cycle over the simulated sensor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "foundation/ioctl_codes.h"
#include "host/adapter_library.h"
#include "host/pipeline.h"
#include "loaded_adapter.h"
#include "sensor_log.h"
#include "sim/simulated_sensor.h"
#include "sim_pipeline.h"
#include "test_engine.h"

namespace {

// Returns the command's standard output. If the pipe cannot be opened the result is empty and
// nothing is reported here, so callers notice it only through their own expectations. A nonzero
// exit status fails the test but still returns what was read.
std::string Run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[512];
    // A line longer than the buffer arrives in pieces, and appending them joins it again.
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

std::set<std::string> DefinedDynamicSymbols() {
    std::set<std::string> names;
    std::istringstream lines(
        Run("nm -D --defined-only '" + std::string(SensorAdapterPath()) + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        // The symbol name is the last column of an `nm` line, as in "0000000000001139 T
        // WbioQuerySensorInterface", so the text after the last space is taken. Lines without a
        // space are skipped.
        const size_t last = line.find_last_of(' ');
        if (last != std::string::npos) {
            names.insert(line.substr(last + 1));
        }
    }
    return names;
}

std::set<std::string> NeededLibraries() {
    std::set<std::string> needed;
    std::istringstream lines(Run("readelf -d '" + std::string(SensorAdapterPath()) + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t open = line.find("Shared library: [");
        if (open != std::string::npos) {
            // 17 is the length of "Shared library: [", so `start` is the first character of the
            // name. For "Shared library: [libwinplat.so]" the substring up to the bracket is
            // "libwinplat.so".
            const size_t start = open + 17;
            needed.insert(line.substr(start, line.find(']', start) - start));
        }
    }
    return needed;
}

TEST(SensorLibrary, ExportsOnlyItsQueryFunction) {
    // Comparing whole sets catches both a missing export and an additional one.
    EXPECT_EQ(DefinedDynamicSymbols(), std::set<std::string>{"WbioQuerySensorInterface"});
}

TEST(SensorLibrary, NeedsTheWin32StandInButNoOtherAdapter) {
    const std::set<std::string> needed = NeededLibraries();
    EXPECT_EQ(needed.count("libwinplat.so"), 1u);
    for (const std::string& library : needed) {
        // The search is case-sensitive, hence one check for each spelling of the prefix.
        EXPECT_EQ(library.find("Qor"), std::string::npos) << library;
        EXPECT_EQ(library.find("qor"), std::string::npos) << library;
    }
}

TEST(SensorLibrary, RunsAnAttachCaptureDetachCycleOverTheSimulator) {
    qorhost::LoadError error;
    // Declared before everything that uses it, so it is destroyed last: `t` refers to the
    // interface table obtained from this library.
    const auto library =
        qorhost::AdapterLibrary::Load(qorhost::AdapterKind::Sensor, SensorAdapterPath(), &error);
    ASSERT_NE(library, nullptr) << error.message;
    const WINBIO_SENSOR_INTERFACE& t = *library->SensorInterface();
    qorsim::SimulatedSensor sim;
    TestEngine engine;
    // The third interface is null; the whole cycle below runs without it.
    qorhost::Pipeline service(qorhost::UniqueHandle(sim.Open()), {&t, engine.Table(), nullptr});
    WINBIO_PIPELINE* p = service.Get();
    const SensorLogReader log;

    ASSERT_EQ(t.Attach(p), S_OK);
    ASSERT_EQ(t.PipelineInit(p), S_OK);
    ASSERT_EQ(t.Activate(p), S_OK);
    WINBIO_SENSOR_STATUS status = 0;
    EXPECT_EQ(t.QueryStatus(p, &status), S_OK);
    EXPECT_EQ(status, static_cast<WINBIO_SENSOR_STATUS>(WINBIO_SENSOR_READY));

    LPOVERLAPPED overlapped = nullptr;
    ASSERT_EQ(t.StartCapture(p, WINBIO_PURPOSE_IDENTIFY, &overlapped), S_OK);
    // The touch must come after the request is pending, otherwise there would be no waiting
    // capture for it to complete.
    ASSERT_TRUE(sim.WaitForPendingCapture(kHangGuard));
    sim.Touch(5);
    // The event signals that the driver has finished. Only then is FinishCapture called, followed
    // by the push to the engine.
    ASSERT_EQ(WaitForSingleObject(overlapped->hEvent, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    WINBIO_REJECT_DETAIL reject = 0xA5;
    ASSERT_EQ(t.FinishCapture(p, &reject), S_OK);
    ASSERT_EQ(t.PushDataToEngine(p, WINBIO_PURPOSE_IDENTIFY, WINBIO_DATA_FLAG_RAW, &reject), S_OK);
    ASSERT_EQ(engine.acceptCalls.size(), 1u);
    WINBIO_BIR_HEADER header;
    // This has to stop the test if the sample is too short, because the copy below reads a header
    // that starts directly after the WINBIO_BIR.
    ASSERT_GE(engine.acceptCalls[0].sample.size(), sizeof(WINBIO_BIR) + sizeof(header));
    std::memcpy(&header, engine.acceptCalls[0].sample.data() + sizeof(WINBIO_BIR), sizeof(header));
    // The purpose given to StartCapture has to come back in the sample's header.
    EXPECT_EQ(header.Purpose, WINBIO_PURPOSE_IDENTIFY);
    EXPECT_EQ(header.BiometricDataFormat.Owner, WINBIO_ANSI_381_FORMAT_OWNER);
    EXPECT_EQ(header.BiometricDataFormat.Type, WINBIO_ANSI_381_FORMAT_TYPE);

    PWINBIO_BIR sample = nullptr;
    SIZE_T size = 0;
    EXPECT_EQ(t.ExportSensorData(p, &sample, &size), S_OK);
    // Pushing to the engine does not use the sample up: it can still be exported afterwards, with
    // the same size the engine was given.
    EXPECT_EQ(size, engine.acceptCalls[0].size);

    UCHAR send[1] = {0};
    UCHAR version[32];
    SIZE_T received = 0;
    ULONG operationStatus = 0xA5;
    EXPECT_EQ(t.ControlUnitPrivileged(p, IOCTL_VENDOR_GETVERSION, send, 1, version, sizeof(version),
                                      &received, &operationStatus),
              S_OK);
    EXPECT_EQ(received, 32u);
    // PayloadSize covers the structure alone. Flags of 1 must come back in the simulated sensor's
    // answer, which is checked below.
    const WINBIO_SECURE_CONNECTION_PARAMS params = {sizeof(WINBIO_SECURE_CONNECTION_PARAMS), 1, 1};
    PWINBIO_SECURE_CONNECTION_DATA connection = nullptr;
    EXPECT_EQ(t.ConnectSecure(p, &params, &connection), S_OK);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->Flags, 1);

    // Teardown mirrors the setup: Deactivate undoes Activate, PipelineCleanup undoes PipelineInit,
    // and Detach comes last and leaves no sensor context behind.
    ASSERT_EQ(t.Deactivate(p), S_OK);
    ASSERT_EQ(t.PipelineCleanup(p), S_OK);
    ASSERT_EQ(t.Detach(p), S_OK);
    EXPECT_EQ(p->SensorContext, nullptr);

    // Exactly two lines are expected, the entry mark and the result, so any further message from
    // Detach fails the test.
    EXPECT_EQ(log.Messages("SensorAdapterDetach"), (std::vector<std::string>{"->", "hr: 0"}));
    EXPECT_FALSE(log.Messages("SensorAdapterFinishCapture").empty());
}

}  // namespace
