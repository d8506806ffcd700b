/*
 * Runs the child's endless loop of attach, open, one to four enrollments or deletions, and detach,
 * with choices drawn from a generator seeded by the plan. The device object outlives each
 * attachment and is replaced only between two of them, while the pipeline and unit are rebuilt
 * every time. Steps that change fingers are announced before they start and acknowledged after
 * they succeed, so a kill in between leaves the parent knowing what was in progress. The first
 * failed call reports an error line and ends the process.
 */
#include "worker.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "acknowledgement_channel.h"
#include "finger.h"
#include "host/enrollment.h"
#include "sim/device_state.h"

namespace powerloss {

namespace {

char HexDigit(unsigned value) {
    return "0123456789abcdef"[value & 0xF];
}

std::string Code(HRESULT hr) {
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) {
        // The cast to unsigned keeps the sign bit from being smeared over the upper digits, and
        // HexDigit masks off those already written: E_FAIL comes out as 0x80004005, always eight
        // digits.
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
            Attach();
            Open();
            const int operations = Between(1, 4);
            for (int n = 0; n < operations; ++n) {
                EnrollOrDelete();
            }
            Detach();
            if (Between(0, 2) == 0) {
                m_say.Say("reopen device");
                ReopenDevice();
            }
        }
    }

  private:
    [[noreturn]] void Fail(const std::string& what) {
        m_say.Say("error " + what);
        // Leaves without destructors or exit handlers, so nothing is detached and no output buffer
        // copied from the parent by the fork is flushed a second time.
        _exit(3);
    }

    void Check(HRESULT hr, const std::string& what) {
        if (hr != S_OK) {
            Fail(what + " gave " + Code(hr));
        }
    }

    int Between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }

    void ReopenDevice() {
        // The old sensor goes before the same state file is opened again. Run calls this only at
        // the start or after Detach, when no pipeline or unit still uses the device.
        m_sensor.reset();
        std::string error;
        m_sensor = qorsim::OpenPersistentSensor(m_plan.deviceFile, &error);
        if (!m_sensor) {
            Fail("the device state file: " + error);
        }
    }

    void Attach() {
        m_say.Say("attach");
        m_pipeline = std::make_unique<qorhost::Pipeline>(qorhost::UniqueHandle(m_sensor->Open()),
                                                         m_plan.adapters->Tables());
        m_unit = std::make_unique<qorhost::BiometricUnit>(*m_pipeline);
        const char* failed = "";
        Check(m_unit->Open(&failed), std::string("attach: ") + failed);
    }

    void Open() {
        m_say.Say("begin open");
        Check(qorhost::OpenDatabase(*m_unit, m_plan.database), "OpenDatabase");
        m_say.Say("opened");
    }

    void Detach() {
        m_say.Say("detach");
        Check(qorhost::CloseDatabase(*m_unit), "CloseDatabase");
        // The unit was built on the pipeline, so it has to go first.
        m_unit.reset();
        m_pipeline.reset();
    }

    void EnrollOrDelete() {
        std::vector<qorhost::StoredRecord> records;
        Check(qorhost::ListRecords(*m_unit, &records), "listing the records");
        const char* failed = "";
        // As the service does before each operation.
        Check(m_unit->Activate(&failed), std::string("activate: ") + failed);
        // With no records there is nothing to delete, so it enrolls; at the limit it deletes. In
        // between, two draws out of three enroll, so with the default limit of 6 the count grows
        // from 5 to 6 at most.
        const bool enroll =
            records.empty() || (records.size() < m_plan.mostRecords && Between(0, 2) != 0);
        if (enroll) {
            Enroll();
        } else {
            Delete(records[static_cast<size_t>(Between(0, static_cast<int>(records.size()) - 1))]);
        }
    }

    void Enroll() {
        // One finger in three is Secure. The number goes up before the outcome is known, so it is
        // never reused.
        const Finger finger{Between(0, 2) == 0 ? FingerKind::Secure : FingerKind::Account,
                            m_nextNumber++};
        std::vector<uint8_t> payload(static_cast<size_t>(Between(0, 20)));
        for (size_t k = 0; k < payload.size(); ++k) {
            // The length, 0 to 20 bytes, is random but the content follows from the number, modulo
            // 256: finger 300 with three bytes gets 44, 45, 46.
            payload[k] = static_cast<uint8_t>(finger.number + k);
        }
        qorhost::EnrollHooks hooks;
        // Holds the finger by reference, so the hook must not be called after this method returns.
        hooks.present = [this, &finger](unsigned) { m_sensor->Touch(SignatureOf(finger)); };
        m_say.Say("begin enroll " + NameOf(finger));
        const qorhost::EnrollOutcome outcome =
            qorhost::Enroll(*m_unit, IdentityOf(finger), SubFactorOf(finger), hooks, payload,
                            finger.kind == FingerKind::Secure ? qorhost::EnrollKind::Authenticated
                                                              : qorhost::EnrollKind::Plain);
        Check(outcome.result, std::string("enrolling ") + NameOf(finger) + " at " + outcome.stage);
        // Said only after S_OK, because from this line on the parent requires the finger on the
        // chip and in the file.
        m_say.Say("committed " + NameOf(finger));
    }

    void Delete(const qorhost::StoredRecord& record) {
        const std::optional<Finger> finger = FingerOf(record.identity);
        // The identity alone does not settle it: the sub-factor must also be the one that follows
        // from the finger's number. An empty result is caught first, before it is dereferenced.
        if (!finger || record.subFactor != SubFactorOf(*finger)) {
            Fail("a record this run never enrolled");
        }
        // Must come before the request: the ledger drops its promise here, and a kill during the
        // deletion would otherwise count as a lost finger.
        m_say.Say("begin delete " + NameOf(*finger));
        Check(qorhost::DeleteRecord(*m_unit, record.identity, record.subFactor),
              "deleting " + NameOf(*finger));
        m_say.Say("deleted " + NameOf(*finger));
    }

    const WorkerPlan& m_plan;
    AcknowledgementWriter m_say;
    std::mt19937_64 m_random;
    uint32_t m_nextNumber;
    // Destroyed from the bottom up: the unit detaches before the pipeline closes
    // the device handle, and both before the device goes.
    std::unique_ptr<qorsim::SimulatedSensor> m_sensor;
    std::unique_ptr<qorhost::Pipeline> m_pipeline;
    std::unique_ptr<qorhost::BiometricUnit> m_unit;
};

}  // namespace

void RunWorker(const WorkerPlan& plan) {
    // The child's adapters log beside its state, the parent's stay quiet.
    setenv("PROGRAMDATA", plan.programData.c_str(), 1);
    // The worker keeps a reference to the plan, which stays valid because Run never returns to the
    // caller that owns it.
    Worker(plan).Run();
}

}  // namespace powerloss
