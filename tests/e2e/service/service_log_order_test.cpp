// What the adapters' own log files show of a unit the service model builds
// and of one enrollment: the documented order, read back from the files.

#include <cstdlib>
#include <string>
#include <vector>

#include "adapter_log_reader.h"
#include "service_fixture.h"

namespace servicetest {
namespace {

// "[pid][tid][hh:mm:ss mmm][Function@line] message"
struct LogLine {
    std::string thread;
    std::string time;
    std::string function;
};

std::vector<LogLine> Parse(const std::vector<std::string>& lines) {
    std::vector<LogLine> parsed;
    for (const std::string& line : lines) {
        std::vector<std::string> fields;
        size_t at = 0;
        while (fields.size() < 4 && at < line.size() && line[at] == '[') {
            const size_t close = line.find(']', at);
            if (close == std::string::npos) {
                break;
            }
            fields.push_back(line.substr(at + 1, close - at - 1));
            at = close + 1;
        }
        if (fields.size() == 4) {
            parsed.push_back({fields[1], fields[2], fields[3].substr(0, fields[3].find('@'))});
        }
    }
    return parsed;
}

// The first line of `function`; fails the test when there is none.
const LogLine* First(const std::vector<LogLine>& lines, const std::string& function) {
    for (const LogLine& line : lines) {
        if (line.function == function) {
            return &line;
        }
    }
    ADD_FAILURE() << "no line of " << function;
    return nullptr;
}

// Where `function` first appears in the file.
size_t Position(const std::vector<LogLine>& lines, const std::string& function) {
    const LogLine* line = First(lines, function);
    return line == nullptr ? lines.size() : static_cast<size_t>(line - lines.data());
}

// Lines of different files compare by their time only: never later for the
// slot called first.
void ExpectNotAfter(const LogLine* first, const LogLine* second) {
    if (first != nullptr && second != nullptr) {
        EXPECT_LE(first->time, second->time) << first->function << " / " << second->function;
    }
}

// A log folder of the test's own: file names tell seconds only, and an
// Attach in the same second as another test's gets no file of its own. On
// Windows the folder is the system's: the test runs in a program of its own.
class ServiceLogs : public ServiceFixture {
  protected:
    void SetUp() override {
#ifndef _WIN32
        const char* saved = std::getenv("PROGRAMDATA");
        m_savedProgramData = saved != nullptr ? saved : "";
        m_programData = testsupport::MakeProgramData("qor-service-logs");
#endif
        ServiceFixture::SetUp();
    }
    void TearDown() override {
        ServiceFixture::TearDown();
#ifndef _WIN32
        setenv("PROGRAMDATA", m_savedProgramData.c_str(), 1);
        testsupport::RemoveProgramData(m_programData);
#endif
    }

    std::string m_savedProgramData;
    std::string m_programData;
};

TEST_F(ServiceLogs, AnEnrollmentShowsTheDocumentedOrderInTheAdaptersFiles) {
    testsupport::AdapterLogReader sensorLog("Sensor_");
    testsupport::AdapterLogReader engineLog("Engine_");
    testsupport::AdapterLogReader storageLog("Storage_");
    Start();
    ASSERT_EQ(Enroll(Sid(1), 3, 17).result, S_OK);
    m_unit.reset();

    const std::vector<LogLine> sensor = Parse(sensorLog.NewLines());
    const std::vector<LogLine> engine = Parse(engineLog.NewLines());
    const std::vector<LogLine> storage = Parse(storageLog.NewLines());

    // Within each file, each slot before the next: storage's PipelineInit, the
    // database (opened, then created) and Activate; the engine's PipelineInit,
    // Activate, the ClearContext that begins the enrollment, CreateEnrollment
    // and SetEnrollmentParameters; the sensor's PipelineInit and Activate.
    const struct {
        const std::vector<LogLine>* lines;
        std::vector<std::string> order;
    } files[] = {
        {&storage,
         {"StorageAdapterPipelineInit", "StorageAdapterOpenDatabase",
          "StorageAdapterCreateDatabase", "StorageAdapterActivate"}},
        {&engine,
         {"EngineAdapterPipelineInit", "EngineAdapterActivate", "EngineAdapterClearContext",
          "EngineAdapterCreateEnrollment", "EngineAdapterSetEnrollmentParameters"}},
        {&sensor, {"SensorAdapterPipelineInit", "SensorAdapterActivate"}},
    };
    for (const auto& file : files) {
        for (size_t i = 1; i < file.order.size(); ++i) {
            EXPECT_LT(Position(*file.lines, file.order[i - 1]),
                      Position(*file.lines, file.order[i]))
                << file.order[i - 1] << " before " << file.order[i];
        }
    }

    // Across the files: the database before the engine's PipelineInit, and
    // activation storage, engine, sensor.
    ExpectNotAfter(First(storage, "StorageAdapterCreateDatabase"),
                   First(engine, "EngineAdapterPipelineInit"));
    ExpectNotAfter(First(storage, "StorageAdapterActivate"),
                   First(engine, "EngineAdapterActivate"));
    ExpectNotAfter(First(engine, "EngineAdapterActivate"), First(sensor, "SensorAdapterActivate"));

    // Activation runs on the unit's control thread, not on the thread that
    // built the unit; the enrollment on that same thread.
    const LogLine* attach = First(engine, "EngineAdapterAttach");
    const LogLine* activate = First(engine, "EngineAdapterActivate");
    const LogLine* create = First(engine, "EngineAdapterCreateEnrollment");
    if (attach != nullptr && activate != nullptr && create != nullptr) {
        EXPECT_NE(attach->thread, activate->thread);
        EXPECT_EQ(activate->thread, create->thread);
    }
}

}  // namespace
}  // namespace servicetest
