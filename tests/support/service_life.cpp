#include "service_life.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "host/enrollment.h"
#include "host/sensor_status.h"

namespace servicelife {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kOwnerFinger = 31;
constexpr WINBIO_BIOMETRIC_SUBTYPE kOwnerSubFactor = 2;
constexpr uint32_t kVisitorFinger = 57;
constexpr WINBIO_BIOMETRIC_SUBTYPE kVisitorSubFactor = 6;

// A 28-byte account SID S-1-5-21-1-2-3-<rid>.
WINBIO_IDENTITY Sid(uint8_t rid) {
    const uint8_t bytes[28] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0,   0, 1, 0,
                               0, 0, 2, 0, 0, 0, 3, 0, 0,  0, rid, 4, 0, 0};
    WINBIO_IDENTITY identity = {};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = sizeof(bytes);
    std::memcpy(identity.Value.AccountSid.Data, bytes, sizeof(bytes));
    return identity;
}

const WINBIO_IDENTITY kOwner = Sid(1);
const WINBIO_IDENTITY kVisitor = Sid(2);

bool SameIdentity(const WINBIO_IDENTITY& a, const WINBIO_IDENTITY& b) {
    return a.Type == b.Type && a.Value.AccountSid.Size == b.Value.AccountSid.Size &&
           std::memcmp(a.Value.AccountSid.Data, b.Value.AccountSid.Data, a.Value.AccountSid.Size) ==
               0;
}

double ThreadCpuSeconds() {
#if defined(_WIN32)
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
        return 0;
    }
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns units
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

qorsim::SimConfig ChipConfig() {
    qorsim::SimConfig config;
    config.enrollCount = 4;
    config.hostUuidFlag = true;
    return config;
}

bool Enroll(qorsim::SimulatedSensor& sim, qorhost::BiometricUnit& unit, const WINBIO_IDENTITY& who,
            WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t finger) {
    qorhost::EnrollHooks hooks;
    hooks.present = [&](unsigned) { sim.Touch(finger); };
    return qorhost::Enroll(unit, who, subFactor, hooks).result == S_OK;
}

}  // namespace

ServiceLife::Attached::~Attached() {
    unit.reset();      // Deactivate and Detach: storage, engine, sensor
    pipeline.reset();  // then the device handle
}

ServiceLife::ServiceLife(const qorhost::AdapterTables& tables, const std::string& databasePath)
    : m_tables(tables), m_sim(std::make_unique<qorsim::SimulatedSensor>(ChipConfig())) {
    m_database.path.assign(databasePath.begin(), databasePath.end());
    m_database.id = {0x5e1f11fe, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    qorhost::Pipeline pipeline(qorhost::UniqueHandle(m_sim->Open()), m_tables);
    qorhost::BiometricUnit unit(pipeline);
    if (unit.Open(&m_setupFailure) != S_OK) {
        return;
    }
    if (qorhost::CreateDatabase(unit, m_database) != S_OK ||
        qorhost::OpenDatabase(unit, m_database) != S_OK) {
        m_setupFailure = "the database's creation";
    } else if (!Enroll(*m_sim, unit, kOwner, kOwnerSubFactor, kOwnerFinger)) {
        m_setupFailure = "the owner's enrollment";
    } else if (qorhost::CloseDatabase(unit) != S_OK) {
        m_setupFailure = "CloseDatabase";
    } else {
        m_ready = true;
    }
}

ServiceLife::~ServiceLife() = default;

ServiceLife::CycleResult ServiceLife::Cycle(unsigned identifications, const Watch& watch) {
    CycleResult result;
    const std::unique_ptr<Attached> attached = Attach(&result.failed);
    if (!attached) {
        return result;
    }
    qorhost::BiometricUnit& unit = *attached->unit;
    for (unsigned i = 0; i < identifications; ++i) {
        if (watch.before) {
            watch.before(i);
        }
        Timing timing;
        if (!IdentifyOnce(unit, &timing)) {
            result.failed = "identify";
            return result;
        }
        if (watch.after) {
            watch.after(i, timing);
        }
    }
    if (!VerifyOnce(unit)) {
        result.failed = "verify";
        return result;
    }
    if (!PowerPair(unit)) {
        result.failed = "power events";
        return result;
    }
    if (qorhost::CloseDatabase(unit) != S_OK) {
        result.failed = "CloseDatabase";
        return result;
    }
    result.ok = true;
    return result;
}

std::unique_ptr<ServiceLife::Attached> ServiceLife::Attach(const char** failed) {
    // The journal is the tests' record of requests; a year of them is not.
    m_sim->ClearJournal();
    auto attached = std::make_unique<Attached>();
    attached->pipeline =
        std::make_unique<qorhost::Pipeline>(qorhost::UniqueHandle(m_sim->Open()), m_tables);
    attached->unit = std::make_unique<qorhost::BiometricUnit>(*attached->pipeline);
    if (attached->unit->Open(failed) != S_OK) {
        return nullptr;
    }
    if (qorhost::OpenDatabase(*attached->unit, m_database) != S_OK) {
        *failed = "OpenDatabase";
        return nullptr;
    }
    return attached;
}

bool ServiceLife::IdentifyOnce(qorhost::BiometricUnit& unit, Timing* timing) {
    const Clock::time_point start = Clock::now();
    const double cpuStart = ThreadCpuSeconds();
    m_sim->Touch(kOwnerFinger);
    if (unit.Capture(WINBIO_PURPOSE_IDENTIFY).result != S_OK) {
        return false;
    }
    const qorhost::IdentifyOutcome outcome = unit.Identify();
    timing->threadCpuSeconds = ThreadCpuSeconds() - cpuStart;
    timing->wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome.result == S_OK && SameIdentity(outcome.identity, kOwner) &&
           outcome.subFactor == kOwnerSubFactor;
}

bool ServiceLife::VerifyOnce(qorhost::BiometricUnit& unit) {
    m_sim->Touch(kOwnerFinger);
    if (unit.Capture(WINBIO_PURPOSE_VERIFY).result != S_OK) {
        return false;
    }
    const qorhost::VerifyOutcome outcome = unit.Verify(kOwner, kOwnerSubFactor);
    return outcome.result == S_OK && outcome.match;
}

bool ServiceLife::PowerPair(qorhost::BiometricUnit& unit) {
    for (const ULONG event : {ULONG{PBT_APMSUSPEND}, ULONG{PBT_APMRESUMEAUTOMATIC}}) {
        const qorhost::PowerOutcome outcome = qorhost::NotifyPowerChange(unit, event);
        if (FAILED(outcome.sensor) || FAILED(outcome.engine) || FAILED(outcome.storage)) {
            return false;
        }
    }
    return true;
}

bool ServiceLife::EnrollAndDelete() {
    const char* failed = "";
    const std::unique_ptr<Attached> attached = Attach(&failed);
    return attached != nullptr &&
           Enroll(*m_sim, *attached->unit, kVisitor, kVisitorSubFactor, kVisitorFinger) &&
           qorhost::DeleteRecord(*attached->unit, kVisitor, kVisitorSubFactor) == S_OK &&
           qorhost::CloseDatabase(*attached->unit) == S_OK;
}

}  // namespace servicelife
