// The service model itself over the loaded adapters: a unit's life cycle in
// the documented order, sessions, the control thread, cancel and power from
// other threads, and teardown with a capture outstanding or without any
// activation.

#include <future>
#include <set>
#include <vector>

#include "foundation/ioctl_codes.h"
#include "process_measures.h"
#include "service_fixture.h"

namespace servicetest {
namespace {

using qorservice::TeardownReason;
using Slots = std::vector<std::string>;

constexpr uint32_t kFinger = 17;
constexpr WINBIO_BIOMETRIC_SUBTYPE kSubFactor = 3;

const Slots kCreation = {
    "SensorAdapterAttach",        "EngineAdapterAttach",        "StorageAdapterAttach",
    "StorageAdapterPipelineInit", "StorageAdapterOpenDatabase", "StorageAdapterCreateDatabase",
    "EngineAdapterPipelineInit",  "SensorAdapterPipelineInit",  "SensorAdapterSetMode"};
const Slots kActivation = {"StorageAdapterActivate", "EngineAdapterActivate",
                           "SensorAdapterActivate"};
const Slots kDeactivation = {"SensorAdapterDeactivate", "EngineAdapterDeactivate",
                             "StorageAdapterDeactivate"};
const Slots kTeardown = {"SensorAdapterPipelineCleanup",  "EngineAdapterPipelineCleanup",
                         "StorageAdapterPipelineCleanup", "StorageAdapterDetach",
                         "EngineAdapterDetach",           "SensorAdapterDetach"};

Slots Joined(std::initializer_list<Slots> parts) {
    Slots all;
    for (const Slots& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

void ExpectAllSucceeded(const std::vector<SlotCall>& calls) {
    for (const SlotCall& call : calls) {
        EXPECT_TRUE(SUCCEEDED(call.result)) << call.slot << " gave " << std::hex << call.result;
    }
}

using ServiceModel = ServiceFixture;

TEST_F(ServiceModel,
       CreationOpensTheDatabaseBetweenStorageAndEngineInitAndCreatesOnlyWhenOpenFails) {
    // First creation: no file yet, so OpenDatabase fails and the INF's
    // AutoCreate makes it; no open follows the create.
    std::unique_ptr<qorservice::ServiceUnit> unit = NewUnit();
    ASSERT_EQ(unit->Create(), S_OK);
    EXPECT_EQ(m_recording.Slots(), kCreation);
    unit.reset();

    // Later creations open the file CreateDatabase left.
    m_recording.Clear();
    unit = NewUnit();
    ASSERT_EQ(unit->Create(), S_OK);
    Slots opened = kCreation;
    opened.erase(std::find(opened.begin(), opened.end(), "StorageAdapterCreateDatabase"));
    EXPECT_EQ(m_recording.Slots(), opened);
    ExpectAllSucceeded(m_recording.Calls());
}

TEST_F(ServiceModel, WithoutAutoCreateAMissingDatabaseFailsTheCreation) {
    std::unique_ptr<qorservice::ServiceUnit> unit =
        NewUnit([](qorservice::UnitConfiguration& c) { c.autoCreate = false; });
    const char* failed = "";
    EXPECT_TRUE(FAILED(unit->Create(&failed)));
    EXPECT_STREQ(failed, "StorageAdapterOpenDatabase");
    const Slots slots = m_recording.Slots();
    EXPECT_EQ(std::count(slots.begin(), slots.end(), "StorageAdapterCreateDatabase"), 0);
    EXPECT_EQ(unit->OpenSession(), WINBIO_E_INVALID_DEVICE_STATE);
}

// A database that is there but does not open (here a folder of its name) is
// not made anew over this host's templates: the creation fails with the
// open's answer, and the chip keeps what it holds.
TEST_F(ServiceModel, ADatabaseThatDoesNotOpenFailsTheCreationWithTheOpensAnswer) {
    Start();
    ASSERT_EQ(Enroll(Sid(0x21), kSubFactor, kFinger).result, S_OK);
    m_unit.reset();
    ASSERT_EQ(ChipTemplates(), 1u);
    const std::filesystem::path file(m_databasePath);
    ASSERT_TRUE(std::filesystem::remove(file));
    ASSERT_TRUE(std::filesystem::create_directory(file));

    std::unique_ptr<qorservice::ServiceUnit> unit = NewUnit();
    const char* failed = "";
    EXPECT_EQ(unit->Create(&failed), WINBIO_E_DATABASE_CORRUPTED);
    EXPECT_STREQ(failed, "StorageAdapterOpenDatabase");
    EXPECT_EQ(unit->OpenSession(), WINBIO_E_INVALID_DEVICE_STATE);
    unit.reset();
    EXPECT_EQ(ChipTemplates(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(ServiceModel, FirstSessionActivatesLastSessionDeactivatesAndTeardownDetaches) {
    std::unique_ptr<qorservice::ServiceUnit> unit = NewUnit();
    ASSERT_EQ(unit->Create(), S_OK);
    m_recording.Clear();
    ASSERT_EQ(unit->OpenSession(), S_OK);
    ASSERT_EQ(unit->OpenSession(), S_OK);
    EXPECT_EQ(m_recording.Slots(), kActivation);
    ASSERT_EQ(unit->CloseSession(), S_OK);
    EXPECT_EQ(m_recording.Slots(), kActivation);  // one session still open
    ASSERT_EQ(unit->CloseSession(), S_OK);
    EXPECT_EQ(m_recording.Slots(), Joined({kActivation, kDeactivation}));
    EXPECT_EQ(unit->CloseSession(), WINBIO_E_INVALID_DEVICE_STATE);

    // Activated again by the next first session; torn down while it is open.
    ASSERT_EQ(unit->OpenSession(), S_OK);
    unit->Teardown(TeardownReason::ServiceStop);
    EXPECT_EQ(m_recording.Slots(),
              Joined({kActivation, kDeactivation, kActivation, kDeactivation, kTeardown}));
    ExpectAllSucceeded(m_recording.Calls());
    EXPECT_EQ(unit->OpenSession(), WINBIO_E_INVALID_DEVICE_STATE);
}

// The service makes a unit at every arrival of the sensor, for months: a unit
// made, used and torn down leaves the process with the handles it had.
TEST_F(ServiceModel, UnitsMadeUsedAndTornDownLeaveNoHandleBehind) {
    const auto unitLife = [&] {
        std::unique_ptr<qorservice::ServiceUnit> unit = NewUnit();
        ASSERT_EQ(unit->Create(), S_OK);
        ASSERT_EQ(unit->OpenSession(), S_OK);
        EXPECT_EQ(unit->NotifyPowerChange(PBT_APMSUSPEND).sensor, S_OK);
        EXPECT_EQ(unit->Cancel(), S_OK);
        ASSERT_EQ(unit->CloseSession(), S_OK);
        unit->Teardown();
    };
    unitLife();  // the first one warms what the process keeps for good
    std::vector<uint32_t> counts{processmeasures::OpenHandles()};
#if defined(_WIN32)
    // Every process holds some; none counted means the system gave no count.
    ASSERT_NE(counts.front(), 0u) << "the process's handles cannot be counted";
#endif
    // A handle left behind by every unit, or by every few, grows each span of
    // units. What the process makes once and keeps grows one span only: on
    // Windows builds a long-lived mutex gets its event at its first
    // contention, whenever the threads first meet there.
    constexpr int kSpans = 3;
    constexpr int kUnitsPerSpan = 10;
    bool aSpanLeftTheCount = false;
    for (int span = 0; span < kSpans && !aSpanLeftTheCount; ++span) {
        for (int i = 0; i < kUnitsPerSpan; ++i) {
            unitLife();
        }
        counts.push_back(processmeasures::OpenHandles());
        aSpanLeftTheCount = counts.back() == counts[counts.size() - 2];
    }
    EXPECT_TRUE(aSpanLeftTheCount)
        << "handles after each " << kUnitsPerSpan << " units: " << ::testing::PrintToString(counts);
}

TEST_F(ServiceModel, AUnitNoSessionOpenedIsTornDownWithoutActivation) {
    for (TeardownReason reason : {TeardownReason::ServiceStop, TeardownReason::DeviceRemoval}) {
        m_recording.Clear();
        std::unique_ptr<qorservice::ServiceUnit> unit = NewUnit();
        ASSERT_EQ(unit->Create(), S_OK);
        m_recording.Clear();
        unit->Teardown(reason);
        EXPECT_EQ(m_recording.Slots(), kTeardown);
        ExpectAllSucceeded(m_recording.Calls());
    }
}

TEST_F(ServiceModel, OperationsAndActivationRunOnTheControlThreadAndNeedASession) {
    m_unit = NewUnit();
    ASSERT_EQ(m_unit->Create(), S_OK);
    EXPECT_EQ(m_unit->Identify().result, WINBIO_E_INVALID_DEVICE_STATE);  // no session
    const std::thread::id creator = std::this_thread::get_id();
    for (const SlotCall& call : m_recording.Calls()) {
        EXPECT_EQ(call.thread, creator) << call.slot;  // PipelineInit on the caller's thread
    }
    m_recording.Clear();
    ASSERT_EQ(m_unit->OpenSession(), S_OK);
    ASSERT_EQ(Enroll(Sid(1), kSubFactor, kFinger).result, S_OK);
    EXPECT_EQ(IdentifyTouched(kFinger).result, S_OK);
    ASSERT_EQ(m_unit->CloseSession(), S_OK);
    std::set<std::thread::id> threads;
    for (const SlotCall& call : m_recording.Calls()) {
        threads.insert(call.thread);
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(creator), 0u);
}

TEST_F(ServiceModel, CancelFromAnotherThreadEndsTheWaitingCaptureOnly) {
    Start();
    EXPECT_EQ(m_unit->Cancel(), S_OK);  // nothing runs: changes nothing
    ASSERT_EQ(Enroll(Sid(1), kSubFactor, kFinger).result, S_OK);

    auto identify = std::async(std::launch::async, [this] { return m_unit->Identify(); });
    ASSERT_TRUE(m_sim->WaitForPendingCapture(std::chrono::seconds(30)));
    EXPECT_EQ(m_unit->Cancel(), S_OK);
    const qorservice::IdentifyOutcome cancelled = identify.get();
    EXPECT_EQ(cancelled.result, WINBIO_E_CANCELED);
    EXPECT_STREQ(cancelled.stage, "SensorAdapterFinishCapture");
    // The cancel stays with the operation it ended.
    const qorservice::IdentifyOutcome next = IdentifyTouched(kFinger);
    EXPECT_EQ(next.result, S_OK);
    EXPECT_TRUE(SameIdentity(next.identity, Sid(1)));
}

TEST_F(ServiceModel, PowerEventsFromAnotherThreadRaceAWaitingCapture) {
    Start();
    ASSERT_EQ(Enroll(Sid(1), kSubFactor, kFinger).result, S_OK);
    auto identify = std::async(std::launch::async, [this] { return m_unit->Identify(); });
    ASSERT_TRUE(m_sim->WaitForPendingCapture(std::chrono::seconds(30)));
    for (ULONG event : {PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMPOWERSTATUSCHANGE}) {
        const qorservice::PowerOutcome power = m_unit->NotifyPowerChange(event);
        EXPECT_EQ(power.sensor, S_OK);
        EXPECT_EQ(power.engine, S_OK);
        EXPECT_EQ(power.storage, S_OK);
    }
    m_sim->Touch(kFinger);
    const qorservice::IdentifyOutcome identified = identify.get();
    EXPECT_EQ(identified.result, S_OK);
    EXPECT_TRUE(SameIdentity(identified.identity, Sid(1)));
}

TEST_F(ServiceModel, ServiceStopWithAClientCaptureOutstandingCancelsItFirst) {
    Start();
    auto identify = std::async(std::launch::async, [this] { return m_unit->Identify(); });
    ASSERT_TRUE(m_sim->WaitForPendingCapture(std::chrono::seconds(30)));
    m_recording.Clear();
    m_unit->Teardown(TeardownReason::ServiceStop);
    EXPECT_EQ(identify.get().result, WINBIO_E_CANCELED);
    EXPECT_EQ(Only(m_recording.Slots(),
                   {"SensorAdapterCancel", "SensorAdapterFinishCapture", "SensorAdapterDeactivate",
                    "SensorAdapterPipelineCleanup", "SensorAdapterDetach"}),
              (Slots{"SensorAdapterCancel", "SensorAdapterFinishCapture", "SensorAdapterDeactivate",
                     "SensorAdapterPipelineCleanup", "SensorAdapterDetach"}));
    for (const SlotCall& call : m_recording.Calls()) {
        if (std::find(kTeardown.begin(), kTeardown.end(), call.slot) != kTeardown.end()) {
            EXPECT_EQ(call.result, S_OK) << call.slot;
        }
    }
}

TEST_F(ServiceModel, IdleCaptureIsInterruptedByAClientRequest) {
    Start();
    ASSERT_EQ(Enroll(Sid(1), kSubFactor, kFinger).result, S_OK);
    m_recording.Clear();
    m_unit->SetIdleCaptures(true);
    ASSERT_TRUE(m_recording.WaitFor("SensorAdapterStartCapture", 1));
    ASSERT_TRUE(m_sim->WaitForPendingCapture(std::chrono::seconds(30)));
    auto identify = std::async(std::launch::async, [this] { return m_unit->Identify(); });
    // The request's own capture is the second one.
    ASSERT_TRUE(m_recording.WaitFor("SensorAdapterStartCapture", 2));
    m_sim->Touch(kFinger);
    const qorservice::IdentifyOutcome identified = identify.get();
    EXPECT_EQ(identified.result, S_OK);
    EXPECT_TRUE(SameIdentity(identified.identity, Sid(1)));
    const Slots slots = m_recording.Slots();
    const Slots head(slots.begin(), slots.begin() + 3);
    EXPECT_EQ(head, (Slots{"SensorAdapterStartCapture", "SensorAdapterCancel",
                           "SensorAdapterFinishCapture"}));
    EXPECT_EQ(m_recording.Calls()[2].result, WINBIO_E_CANCELED);
    m_unit->SetIdleCaptures(false);
}

TEST_F(ServiceModel, DeviceRemovalWithAnIdleCaptureOutstandingDetachesWithoutFinishingIt) {
    Start();
    m_unit->SetIdleCaptures(true);
    ASSERT_TRUE(m_sim->WaitForPendingCapture(std::chrono::seconds(30)));
    m_recording.Clear();
    m_unit->Teardown(TeardownReason::DeviceRemoval);
    const Slots slots = m_recording.Slots();
    EXPECT_EQ(std::count(slots.begin(), slots.end(), "SensorAdapterFinishCapture"), 0);
    EXPECT_EQ(Only(slots, kTeardown), kTeardown);
    for (const SlotCall& call : m_recording.Calls()) {
        EXPECT_TRUE(SUCCEEDED(call.result)) << call.slot;
    }
}

}  // namespace
}  // namespace servicetest

namespace servicetest {
namespace {

// A client's control request reaches the component it chose, privileged or
// not, on the control thread, between other operations.
TEST_F(ServiceFixture, ControlUnitReachesEachComponentPrivilegedOrNot) {
    using qorservice::Component;
    const struct {
        Component component;
        bool privileged;
        ULONG code;
        HRESULT expected;
    } cases[] = {
        {Component::Sensor, true, IOCTL_VENDOR_GETVERSION, S_OK},
        // Known codes are taken without a request: only privileged clients reach the chip.
        {Component::Sensor, false, IOCTL_VENDOR_GETVERSION, S_OK},
        {Component::Sensor, false, IOCTL_VENDOR_DELETERECORD, E_INVALIDARG},
        {Component::Engine, true, IOCTL_VENDOR_GETIDENTIFYTIME, S_OK},
        {Component::Engine, false, IOCTL_VENDOR_GETIDENTIFYTIME, S_OK},
        {Component::Storage, false, IOCTL_VENDOR_GETENROLLNUM, S_OK},
        {Component::Storage, false, IOCTL_VENDOR_GETVERSION, E_INVALIDARG},
        {Component::Storage, true, IOCTL_VENDOR_GETENROLLNUM, E_NOTIMPL},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.component)) +
                     (c.privileged ? " privileged" : ""));
        const qorservice::ControlOutcome outcome =
            m_unit->ControlUnit(c.component, c.privileged, c.code, {}, 32);
        EXPECT_EQ(outcome.result, c.expected);
        // Only the chip answers into the receive buffer.
        EXPECT_EQ(outcome.received.empty(),
                  FAILED(c.expected) || !c.privileged || c.component == Component::Storage);
    }
    ASSERT_EQ(Enroll(Sid(1), kSubFactor, kFinger).result, S_OK);  // the unit goes on
    std::string version;
    EXPECT_EQ(qorhost::QueryVersion(m_unit->Privileged(), &version).result, S_OK);
    EXPECT_FALSE(version.empty());
}

}  // namespace
}  // namespace servicetest
