/*
 * Runs in the forked child until the parent kills it: an endless loop that attaches a unit to the
 * simulated device, makes a few random enrollments or deletions, detaches, and sometimes reopens
 * the device. The seed in the plan drives the choices. Lines sent through the pipe bracket each
 * enrollment and deletion, so the parent knows what was under way and what had been finished. A
 * failed step is reported as an "error" line and ends the process.
 */
#include "worker.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "acknowledgement_channel.h"
#include "finger.h"
#include "service/service_unit.h"
#include "service_enrollment.h"
#include "sim/device_state.h"

namespace powerloss {

namespace {

char HexDigit(unsigned value) {
    return "0123456789abcdef"[value & 0xF];
}

// The cast to unsigned keeps the shift from dragging in sign bits. For 0x80004005 the shift by 28
// gives 8, the next gives 0x80, which HexDigit masks to 0.
std::string Code(HRESULT hr) {
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += HexDigit(static_cast<uint32_t>(hr) >> shift);
    }
    return text;
}

class Worker {
  public:
    explicit Worker(const WorkerPlan& plan)
        : m_plan(plan),
          m_say(plan.acknowledgements),
          m_random(plan.seed),
          m_nextNumber(plan.firstNumber) {}

    [[noreturn]] void Run() {
        ReopenDevice();
        for (;;) {
            Start();
            const int operations = Between(1, 4);
            for (int n = 0; n < operations; ++n) {
                EnrollOrDelete();
            }
            Stop();
            if (Between(0, 2) == 0) {
                m_say.Say("reopen device");
                ReopenDevice();
            }
        }
    }

  private:
    // _exit skips destructors and atexit handlers, which the fork copied from the parent's test
    // process.
    [[noreturn]] void Fail(const std::string& what) {
        m_say.Say("error " + what);
        _exit(3);
    }

    void Check(HRESULT hr, const std::string& what) {
        // Success codes other than S_OK, such as S_FALSE, end the run too.
        if (hr != S_OK) {
            Fail(what + " gave " + Code(hr));
        }
    }

    int Between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }

    void ReopenDevice() {
        // The old sensor goes before the state file is opened again; assignment alone would open
        // the new one first. No unit may be attached here: Run calls this at the start and after
        // Stop.
        m_sensor.reset();
        std::string error;
        m_sensor = qorsim::OpenPersistentSensor(m_plan.deviceFile, &error);
        if (!m_sensor) {
            Fail("the device state file: " + error);
        }
    }

    // The unit's creation, whose database open says where it begins, and a
    // client's session.
    void Start() {
        m_say.Say("attach");
        m_unit = std::make_unique<qorservice::ServiceUnit>(
            m_plan.adapters->Tables(), qorhost::UniqueHandle(m_sensor->Open()),
            m_plan.configuration, [this](const char* slot, HRESULT) {
                if (std::string(slot) == "StorageAdapterPipelineInit") {
                    m_say.Say("begin open");  // the open comes next
                }
            });
        const char* failed = "";
        Check(m_unit->Create(&failed), std::string("creating the unit at ") + failed);
        m_say.Say("opened");
        Check(m_unit->OpenSession(), "opening a session");
    }

    // The session closed and the unit torn down: PipelineCleanup closes the
    // database, then Detach.
    void Stop() {
        m_say.Say("detach");
        Check(m_unit->CloseSession(), "closing the session");
        m_unit.reset();
    }

    void EnrollOrDelete() {
        const qorservice::RecordsOutcome listed = m_unit->ListRecords();
        Check(listed.result, "listing the records");
        const std::vector<qorservice::StoredRecord>& records = listed.records;
        // No records forces an enrollment and a full set a deletion, both without a random draw;
        // in between, two draws in three enroll. Delete therefore always has a record to pick.
        const bool enroll =
            records.empty() || (records.size() < m_plan.mostRecords && Between(0, 2) != 0);
        if (enroll) {
            Enroll();
        } else {
            Delete(records[static_cast<size_t>(Between(0, static_cast<int>(records.size()) - 1))]);
        }
    }

    void Enroll() {
        const Finger finger{Between(0, 2) == 0 ? FingerKind::Secure : FingerKind::Account,
                            m_nextNumber++};
        std::vector<uint8_t> payload(static_cast<size_t>(Between(0, 20)));
        for (size_t k = 0; k < payload.size(); ++k) {
            // Keeps the low byte: finger 250 has 0 at k = 6.
            payload[k] = static_cast<uint8_t>(finger.number + k);
        }
        // Said before the chip is touched; "committed" follows only S_OK, so a kill in between
        // leaves a finger begun but not promised.
        m_say.Say("begin enroll " + NameOf(finger));
        const testsupport::EnrollResult outcome = testsupport::EnrollOnUnit(
            *m_unit, IdentityOf(finger), SubFactorOf(finger),
            finger.kind == FingerKind::Secure ? qorservice::EnrollKind::Authenticated
                                              : qorservice::EnrollKind::Plain,
            payload, [this, &finger] { m_sensor->Touch(SignatureOf(finger)); });
        Check(outcome.result, std::string("enrolling ") + NameOf(finger) + " at " + outcome.stage);
        m_say.Say("committed " + NameOf(finger));
    }

    void Delete(const qorservice::StoredRecord& record) {
        const std::optional<Finger> finger = FingerOf(record.identity);
        if (!finger || record.subFactor != SubFactorOf(*finger)) {
            Fail("a record this run never enrolled");
        }
        // Must come before the deletion: a kill halfway through would otherwise look like the loss
        // of a promised finger.
        m_say.Say("begin delete " + NameOf(*finger));
        Check(m_unit->DeleteTemplate(record.identity, record.subFactor),
              "deleting " + NameOf(*finger));
        m_say.Say("deleted " + NameOf(*finger));
    }

    const WorkerPlan& m_plan;
    AcknowledgementWriter m_say;
    std::mt19937_64 m_random;
    uint32_t m_nextNumber;
    // Destroyed from the bottom up: the unit is torn down and closes its
    // device handle before the device goes.
    std::unique_ptr<qorsim::SimulatedSensor> m_sensor;
    std::unique_ptr<qorservice::ServiceUnit> m_unit;
};

}  // namespace

void RunWorker(const WorkerPlan& plan) {
    // The child's adapters log beside its state, the parent's stay quiet.
    setenv("PROGRAMDATA", plan.programData.c_str(), 1);
    // Run never returns, so the child does not fall back into the parent's test code, and the
    // referenced plan stays alive.
    Worker(plan).Run();
}

}  // namespace powerloss
