#include "service_life.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "test_identities.h"
#include "service_enrollment.h"

namespace servicelife {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kOwnerFinger = 31;
constexpr WINBIO_BIOMETRIC_SUBTYPE kOwnerSubFactor = 2;
constexpr uint32_t kVisitorFinger = 57;
constexpr WINBIO_BIOMETRIC_SUBTYPE kVisitorSubFactor = 6;

// A 28-byte account SID S-1-5-21-1-2-3-<rid>.
WINBIO_IDENTITY Sid(uint8_t rid) {
    return testsupport::AccountSid(rid);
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

bool Enroll(qorsim::SimulatedSensor& sim, qorservice::ServiceUnit& unit, const WINBIO_IDENTITY& who,
            WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t finger) {
    return testsupport::EnrollOnUnit(unit, who, subFactor, qorservice::EnrollKind::Plain, {}, [&] {
               sim.Touch(finger);
           }).result == S_OK;
}

}  // namespace

ServiceLife::ServiceLife(const qorhost::AdapterTables& tables, const std::string& databasePath)
    : m_tables(tables), m_sim(std::make_unique<qorsim::SimulatedSensor>(ChipConfig())) {
    m_configuration =
        qorservice::PackageConfiguration(std::wstring(databasePath.begin(), databasePath.end()));
    m_configuration.databaseId = {0x5e1f11fe, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // The first unit's creation makes the database; the later ones open it.
    const std::unique_ptr<qorservice::ServiceUnit> unit = Start(&m_setupFailure);
    if (unit == nullptr) {
        return;
    }
    m_configuration.autoCreate = false;  // a database lost later must show
    if (!Enroll(*m_sim, *unit, kOwner, kOwnerSubFactor, kOwnerFinger)) {
        m_setupFailure = "the owner's enrollment";
    } else if (unit->CloseSession() != S_OK) {
        m_setupFailure = "closing the session";
    } else {
        m_ready = true;
    }
}

ServiceLife::~ServiceLife() = default;

ServiceLife::CycleResult ServiceLife::Cycle(unsigned identifications, const Watch& watch) {
    CycleResult result;
    const std::unique_ptr<qorservice::ServiceUnit> unit = Start(&result.failed);
    if (!unit) {
        return result;
    }
    for (unsigned i = 0; i < identifications; ++i) {
        if (watch.before) {
            watch.before(i);
        }
        Measures measures;
        if (!IdentifyOnce(*unit, &measures)) {
            result.failed = "identify";
            return result;
        }
        if (watch.after) {
            watch.after(i, measures);
        }
    }
    if (!VerifyOnce(*unit)) {
        result.failed = "verify";
        return result;
    }
    if (!PowerPair(*unit)) {
        result.failed = "power events";
        return result;
    }
    if (unit->CloseSession() != S_OK) {
        result.failed = "closing the session";
        return result;
    }
    result.ok = true;
    return result;
}

std::unique_ptr<qorservice::ServiceUnit> ServiceLife::Start(const char** failed) {
    // The journal is the tests' record of requests; a year of them is not.
    m_sim->ClearJournal();
    // Client operations run on the control thread; the observer, called on
    // the thread of each slot call, reads that thread's CPU clock there (the
    // creation and the power events run on this one).
    const std::thread::id caller = std::this_thread::get_id();
    auto unit = std::make_unique<qorservice::ServiceUnit>(
        m_tables, qorhost::UniqueHandle(m_sim->Open()), m_configuration,
        [this, caller](const char*, HRESULT) {
            m_slotCalls.fetch_add(1, std::memory_order_relaxed);
            if (std::this_thread::get_id() != caller) {
                m_controlCpuSeconds = ThreadCpuSeconds();
            }
        });
    if (unit->Create(failed) != S_OK) {
        return nullptr;
    }
    if (unit->OpenSession() != S_OK) {
        *failed = "the first session's Activate";
        return nullptr;
    }
    return unit;
}

bool ServiceLife::IdentifyOnce(qorservice::ServiceUnit& unit, Measures* measures) {
    const size_t requestsBefore = m_sim->Journal().size();
    const unsigned slotCallsBefore = m_slotCalls.load();
    const Clock::time_point start = Clock::now();
    const double cpuStart = m_controlCpuSeconds;
    m_sim->Touch(kOwnerFinger);
    const qorservice::IdentifyOutcome outcome = unit.Identify();
    measures->threadCpuSeconds = m_controlCpuSeconds - cpuStart;
    measures->wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    measures->slotCalls = m_slotCalls.load() - slotCallsBefore;
    measures->driverRequests = m_sim->Journal().size() - requestsBefore;
    return outcome.result == S_OK && SameIdentity(outcome.identity, kOwner) &&
           outcome.subFactor == kOwnerSubFactor;
}

bool ServiceLife::VerifyOnce(qorservice::ServiceUnit& unit) {
    m_sim->Touch(kOwnerFinger);
    const qorservice::VerifyOutcome outcome = unit.Verify(kOwner, kOwnerSubFactor);
    return outcome.result == S_OK && outcome.match;
}

bool ServiceLife::PowerPair(qorservice::ServiceUnit& unit) {
    for (const ULONG event : {ULONG{PBT_APMSUSPEND}, ULONG{PBT_APMRESUMEAUTOMATIC}}) {
        const qorservice::PowerOutcome outcome = unit.NotifyPowerChange(event);
        if (FAILED(outcome.sensor) || FAILED(outcome.engine) || FAILED(outcome.storage)) {
            return false;
        }
    }
    return true;
}

bool ServiceLife::EnrollAndDelete() {
    const char* failed = "";
    const std::unique_ptr<qorservice::ServiceUnit> unit = Start(&failed);
    return unit != nullptr && Enroll(*m_sim, *unit, kVisitor, kVisitorSubFactor, kVisitorFinger) &&
           unit->DeleteTemplate(kVisitor, kVisitorSubFactor) == S_OK &&
           unit->CloseSession() == S_OK;
}

}  // namespace servicelife
