// The client operations in sequence with each other, as a certification
// kit's sequence tests run them: enrollments interrupted (discard, cancel
// from another thread, a power event, device removal), refused samples, a
// failed commit committed again, duplicates, identify and verify around
// deletions and re-attaches, sessions coming and going between operations.
// Each row is one sequence over a fresh chip and database; each step names
// the result the client must see.

#include <future>

#include "foundation/ioctl_codes.h"
#include "service_fixture.h"
#include "test_identities.h"

namespace servicetest {
namespace {

enum class Act {
    Begin,  // EnrollBegin of `who`
    AuthenticatedBegin,
    FailingAuthenticatedBegin,  // the chip refuses the authenticated begin once
    Sample,                     // a capture of `finger`
    BadSample,                  // a capture the sensor refuses
    CancelledSample,            // a capture cancelled from another thread while it waits
    PowerSample,                // a capture with suspend and resume racing it, then `finger`
    RemovedSample,              // a capture the device's removal ends; then a new unit
    Commit,                     // expects a new template on success
    CommitExisting,             // expects success without a new template
    FailingCommit,              // the chip refuses the commit once
    Discard,
    Identify,   // `finger`; on success the identity must be `who`
    Verify,     // `who` with `finger`
    Delete,     // every template of `who`
    DeleteAll,  // the wildcard
    Enumerate,  // `expected` S_OK with `finger` records of `who`
    OpenSession,
    CloseSession,
    Reattach,  // service stop, a new unit over the same chip and file
};

struct Step {
    Act act;
    uint8_t who = 0;  // a SID's last number; 0 for none
    uint32_t finger = 0;
    HRESULT expected = S_OK;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    size_t templatesAfter;  // this host's templates on the chip at the end
};

constexpr uint8_t kAlice = 1;
constexpr uint8_t kBob = 2;
constexpr uint32_t kAliceFinger = 11;
constexpr uint32_t kBobFinger = 22;
constexpr uint32_t kStranger = 33;

WINBIO_BIOMETRIC_SUBTYPE SubFactorOf(uint8_t who) {
    return static_cast<WINBIO_BIOMETRIC_SUBTYPE>(who + 1);
}

// A whole enrollment that succeeds (kSamples samples).
std::vector<Step> Enrolled(uint8_t who, uint32_t finger) {
    return {{Act::Begin, who},
            {Act::Sample, who, finger, WINBIO_I_MORE_DATA},
            {Act::Sample, who, finger, S_OK},
            {Act::Commit, who}};
}

std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Sequence kSequences[] = {
    {"EnrollmentDiscardedThenEnrolledAgain",
     Then({{Act::Begin, kAlice},
           {Act::Sample, kAlice, kAliceFinger, WINBIO_I_MORE_DATA},
           {Act::Discard},
           {Act::Commit, kAlice, 0, WINBIO_E_INVALID_DEVICE_STATE},
           {Act::Identify, 0, kAliceFinger, WINBIO_E_UNKNOWN_ID}},
          Then(Enrolled(kAlice, kAliceFinger), {{Act::Identify, kAlice, kAliceFinger}})),
     1},
    {"EnrollmentCancelledFromAnotherThreadIsAborted",
     Then({{Act::Begin, kAlice},
           {Act::Sample, kAlice, kAliceFinger, WINBIO_I_MORE_DATA},
           {Act::CancelledSample, 0, 0, WINBIO_E_CANCELED},
           {Act::Commit, kAlice, 0, WINBIO_E_INVALID_DEVICE_STATE}},
          Then(Enrolled(kAlice, kAliceFinger), {{Act::Identify, kAlice, kAliceFinger}})),
     1},
    {"EnrollmentGoesOnThroughAPowerEvent",
     {{Act::Begin, kAlice},
      {Act::PowerSample, kAlice, kAliceFinger, WINBIO_I_MORE_DATA},
      {Act::Sample, kAlice, kAliceFinger, S_OK},
      {Act::Commit, kAlice},
      {Act::Identify, kAlice, kAliceFinger}},
     1},
    {"EnrollmentEndedByDeviceRemovalLeavesNoTemplate",
     Then({{Act::Begin, kAlice},
           {Act::Sample, kAlice, kAliceFinger, WINBIO_I_MORE_DATA},
           {Act::RemovedSample, 0, 0, WINBIO_E_CANCELED},
           {Act::Identify, 0, kAliceFinger, WINBIO_E_UNKNOWN_ID}},
          Enrolled(kAlice, kAliceFinger)),
     1},
    {"BadCaptureMidEnrollmentGoesOn",
     {{Act::Begin, kAlice},
      {Act::Sample, kAlice, kAliceFinger, WINBIO_I_MORE_DATA},
      {Act::BadSample, 0, 0, WINBIO_E_BAD_CAPTURE},
      {Act::Sample, kAlice, kAliceFinger, S_OK},
      {Act::Commit, kAlice},
      {Act::Verify, kAlice, kAliceFinger}},
     1},
    {"FailedCommitIsCommittedAgain",
     {{Act::Begin, kAlice},
      {Act::Sample, kAlice, kAliceFinger, WINBIO_I_MORE_DATA},
      {Act::Sample, kAlice, kAliceFinger, S_OK},
      {Act::FailingCommit, kAlice, 0, WINBIO_E_DEVICE_FAILURE},
      {Act::Commit, kAlice},
      {Act::Identify, kAlice, kAliceFinger}},
     1},
    {"DuplicateOfTheSameIdentityIsNoNewTemplate",
     Then(Enrolled(kAlice, kAliceFinger), {{Act::Begin, kAlice},
                                           {Act::Sample, kAlice, kAliceFinger, WINBIO_I_MORE_DATA},
                                           {Act::Sample, kAlice, kAliceFinger, S_OK},
                                           {Act::CommitExisting, kAlice},
                                           {Act::Enumerate, kAlice, 1}}),
     1},
    {"DuplicateOfAnotherIdentityIsRefused",
     Then(Enrolled(kAlice, kAliceFinger), {{Act::Begin, kBob},
                                           {Act::Sample, kBob, kAliceFinger, WINBIO_I_MORE_DATA},
                                           {Act::Sample, kBob, kAliceFinger, S_OK},
                                           {Act::Commit, kBob, 0, WINBIO_E_DUPLICATE_ENROLLMENT},
                                           {Act::Discard},
                                           {Act::Identify, kAlice, kAliceFinger},
                                           {Act::Enumerate, kBob, 0}}),
     1},
    {"IdentifyAndVerifyWithNoTemplates",
     {{Act::Identify, 0, kAliceFinger, WINBIO_E_UNKNOWN_ID},
      {Act::Verify, kAlice, kAliceFinger, WINBIO_E_NO_MATCH},
      {Act::Enumerate, kAlice, 0}},
     0},
    {"IdentifyAndVerifyAfterADelete",
     Then(Then(Enrolled(kAlice, kAliceFinger), Enrolled(kBob, kBobFinger)),
          {{Act::Delete, kAlice},
           {Act::Identify, 0, kAliceFinger, WINBIO_E_UNKNOWN_ID},
           {Act::Verify, kAlice, kAliceFinger, WINBIO_E_NO_MATCH},
           {Act::Identify, kBob, kBobFinger},
           {Act::Enumerate, kAlice, 0}}),
     1},
    {"WildcardDeleteLeavesNothingToIdentify",
     Then(Then(Enrolled(kAlice, kAliceFinger), Enrolled(kBob, kBobFinger)),
          {{Act::DeleteAll},
           {Act::Identify, 0, kAliceFinger, WINBIO_E_UNKNOWN_ID},
           {Act::Identify, 0, kBobFinger, WINBIO_E_UNKNOWN_ID}}),
     0},
    {"IdentifyAndVerifyAfterAReattach",
     Then(Enrolled(kAlice, kAliceFinger), {{Act::Reattach},
                                           {Act::Identify, kAlice, kAliceFinger},
                                           {Act::Verify, kAlice, kAliceFinger},
                                           {Act::Identify, 0, kStranger, WINBIO_E_UNKNOWN_ID},
                                           {Act::Enumerate, kAlice, 1}}),
     1},
    {"SessionsOpenAndCloseBetweenOperations",
     Then(Then({{Act::CloseSession}, {Act::OpenSession}, {Act::OpenSession}},
               Enrolled(kAlice, kAliceFinger)),
          {{Act::CloseSession},
           {Act::Identify, kAlice, kAliceFinger},
           {Act::CloseSession},
           {Act::Identify, 0, kAliceFinger, WINBIO_E_INVALID_DEVICE_STATE},
           {Act::OpenSession},
           {Act::Verify, kAlice, kAliceFinger},
           {Act::Begin, kBob},
           {Act::Sample, kBob, kBobFinger, WINBIO_I_MORE_DATA},
           {Act::CloseSession},  // the open enrollment goes with the last session
           {Act::OpenSession},
           {Act::Commit, kBob, 0, WINBIO_E_INVALID_DEVICE_STATE},
           {Act::Identify, 0, kBobFinger, WINBIO_E_UNKNOWN_ID}}),
     1},
    // A failed authenticated begin belongs to its own begin: the next
    // enrollment, plain or authenticated, opens in the same session.
    {"FailedAuthenticatedBeginLeavesTheNextEnrollmentFree",
     Then({{Act::FailingAuthenticatedBegin, kAlice, 0, WINBIO_E_DEVICE_FAILURE}},
          Then(Enrolled(kAlice, kAliceFinger),
               {{Act::FailingAuthenticatedBegin, kBob, 0, WINBIO_E_DEVICE_FAILURE},
                {Act::AuthenticatedBegin, kBob},
                {Act::Sample, kBob, kBobFinger, WINBIO_I_MORE_DATA},
                {Act::Discard},
                {Act::Identify, kAlice, kAliceFinger}})),
     1},
};

class SequenceSuite : public ServiceFixture, public ::testing::WithParamInterface<Sequence> {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        if (!HasFatalFailure()) {
            Start();
        }
    }

    // A capture left waiting on the control thread while `meanwhile` runs here.
    qorservice::EnrollCaptureOutcome CaptureWhile(const std::function<void()>& meanwhile) {
        auto capture = std::async(std::launch::async, [this] { return m_unit->EnrollCapture(); });
        EXPECT_TRUE(m_sim->WaitForPendingCapture(std::chrono::seconds(30)));
        meanwhile();
        return capture.get();
    }

    HRESULT Run(const Step& step) {
        const WINBIO_IDENTITY who = Sid(step.who);
        switch (step.act) {
            case Act::Begin:
                return m_unit->EnrollBegin(who, SubFactorOf(step.who)).result;
            case Act::AuthenticatedBegin:
            case Act::FailingAuthenticatedBegin: {
                if (step.act == Act::FailingAuthenticatedBegin) {
                    m_sim->FailNext(IOCTL_VENDOR_ENROLLBEGINAUTH, ERROR_GEN_FAILURE);
                }
                const qorservice::EnrollBeginOutcome outcome = m_unit->EnrollBegin(
                    who, SubFactorOf(step.who), qorservice::EnrollKind::Authenticated);
                EXPECT_EQ(outcome.nonce.has_value(), SUCCEEDED(outcome.result));
                return outcome.result;
            }
            case Act::Sample:
                return CaptureTouched(step.finger).result;
            case Act::BadSample:
                m_sim->PresentBadCapture();
                return m_unit->EnrollCapture().result;
            case Act::CancelledSample:
                return CaptureWhile([this] { EXPECT_EQ(m_unit->Cancel(), S_OK); }).result;
            case Act::PowerSample:
                return CaptureWhile([&] {
                           m_unit->NotifyPowerChange(PBT_APMSUSPEND);
                           m_unit->NotifyPowerChange(PBT_APMRESUMEAUTOMATIC);
                           m_sim->Touch(step.finger);
                       })
                    .result;
            case Act::RemovedSample: {
                const HRESULT hr = CaptureWhile([this] {
                                       m_unit->Teardown(qorservice::TeardownReason::DeviceRemoval);
                                   }).result;
                Reattach();
                return hr;
            }
            case Act::Commit:
            case Act::CommitExisting: {
                const qorservice::EnrollCommitOutcome outcome = m_unit->EnrollCommit();
                if (SUCCEEDED(outcome.result)) {
                    EXPECT_EQ(outcome.isNewTemplate, step.act == Act::Commit);
                }
                return outcome.result;
            }
            case Act::FailingCommit: {
                m_sim->FailNext(IOCTL_VENDOR_ENROLLCOMMIT, ERROR_GEN_FAILURE);
                const qorservice::EnrollCommitOutcome outcome = m_unit->EnrollCommit();
                EXPECT_TRUE(outcome.enrollmentOpen);
                return outcome.result;
            }
            case Act::Discard:
                return m_unit->EnrollDiscard();
            case Act::Identify: {
                const qorservice::IdentifyOutcome outcome = IdentifyTouched(step.finger);
                if (outcome.result == S_OK) {
                    EXPECT_TRUE(SameIdentity(outcome.identity, who));
                }
                return outcome.result;
            }
            case Act::Verify: {
                const qorservice::VerifyOutcome outcome =
                    VerifyTouched(who, SubFactorOf(step.who), step.finger);
                EXPECT_EQ(outcome.match, outcome.result == S_OK);
                return outcome.result;
            }
            case Act::Delete:
                return m_unit->DeleteTemplate(who, WINBIO_SUBTYPE_ANY);
            case Act::DeleteAll:
                return m_unit->DeleteTemplate(testsupport::WildcardIdentity(), WINBIO_SUBTYPE_ANY);
            case Act::Enumerate: {
                const qorservice::RecordsOutcome outcome = m_unit->EnumerateEnrollments(who);
                EXPECT_EQ(outcome.records.size(), step.finger);
                return outcome.result;
            }
            case Act::OpenSession:
                return m_unit->OpenSession();
            case Act::CloseSession:
                return m_unit->CloseSession();
            case Act::Reattach:
                Reattach();
                return S_OK;
        }
        return E_UNEXPECTED;
    }
};

TEST_P(SequenceSuite, EachStepGivesTheClientItsResult) {
    const Sequence& sequence = GetParam();
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
        const HRESULT hr = Run(sequence.steps[i]);
        ASSERT_EQ(hr, sequence.steps[i].expected)
            << "step " << i << " (act " << static_cast<int>(sequence.steps[i].act) << ")";
    }
    EXPECT_EQ(ChipTemplates(), sequence.templatesAfter);
    // What the chip holds the file holds too, after a restart of the service.
    Reattach();
    const qorservice::RecordsOutcome records = m_unit->ListRecords();
    EXPECT_EQ(records.result, S_OK);
    EXPECT_EQ(records.records.size(), sequence.templatesAfter);
}

INSTANTIATE_TEST_SUITE_P(Sequences, SequenceSuite, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace servicetest
