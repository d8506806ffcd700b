// The enrollment state machine: Idle, Blocked, Begun, Open plain and Open
// authenticated, walked through every slot that moves it or must not.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// These states exist only in the tests. The engine keeps no such enum; StateOf derives the state
// from three fields of its context.
enum class State { Idle, Blocked, Begun, OpenPlain, OpenAuthenticated, Other };

const char* Name(State state) {
    switch (state) {
        case State::Idle:
            return "Idle";
        case State::Blocked:
            return "Blocked";
        case State::Begun:
            return "Begun";
        case State::OpenPlain:
            return "OpenPlain";
        case State::OpenAuthenticated:
            return "OpenAuthenticated";
        default:
            return "Other";
    }
}

// The stored result is tested first because a failed authenticated begin counts as Blocked
// whatever the other two fields hold. After that m_bEnrolling separates open from not open, and
// m_AuthenticateFlag separates authenticated from plain. For example, S_OK with m_bEnrolling 0 and
// the flag set is Begun.
State StateOf(const WINIBIO_ENGINE_CONTEXT& c) {
    if (c.m_AuthenticateResult != S_OK) {
        return State::Blocked;
    }
    if (c.m_bEnrolling == 0) {
        return c.m_AuthenticateFlag == 0 ? State::Idle : State::Begun;
    }
    return c.m_AuthenticateFlag == 0 ? State::OpenPlain : State::OpenAuthenticated;
}

class EnrollmentFixture : public EngineFixture {
  protected:
    // The chip is scripted before Attach, so the answers are in place for any request from then
    // on. This is in SetUp because gtest's ASSERT macros cannot be used in a constructor.
    void SetUp() override {
        ScriptHealthyChip();
        ASSERT_EQ(Attach(), S_OK);
    }

    // Reaches `state` the way the service would.
    void Enter(State state) {
        // Each path starts from the Idle state that SetUp leaves, so Enter is meant to be called
        // once per test.
        switch (state) {
            case State::Idle:
                break;
            case State::Blocked:
                // The zero is used up by this one request. Later room queries get the standing 1
                // again, which is why a blocked enrollment can begin anew without more scripting.
                driver.AnswerOnce(IOCTL_VENDOR_ISFULLTEMPLATERECORD, {.bytes = {0}});
                ASSERT_EQ(CreateAuthenticated(), WINBIO_E_DATABASE_FULL);
                break;
            case State::Begun:
                ASSERT_EQ(CreateAuthenticated(), S_OK);
                break;
            case State::OpenPlain:
                ASSERT_EQ(engine->CreateEnrollment(&pipeline), S_OK);
                break;
            case State::OpenAuthenticated:
                // The order matters: the authenticated begin sends the request, and the
                // CreateEnrollment after it only opens what was begun. The other way round, the
                // first call would begin a plain enrollment with a request of its own.
                ASSERT_EQ(CreateAuthenticated(), S_OK);
                ASSERT_EQ(engine->CreateEnrollment(&pipeline), S_OK);
                break;
            default:
                FAIL();
        }
        // Confirms from the context itself that the state was reached, since return codes alone
        // would not show it.
        ASSERT_EQ(StateOf(*Context()), state);
    }

    // The slot refuses null outputs with E_POINTER, so both are supplied even though callers of
    // this helper need only the result.
    HRESULT CreateAuthenticated() {
        PUCHAR nonce = nullptr;
        SIZE_T nonceSize = 0;
        return engine->CreateEnrollmentAuthenticated(&pipeline, &nonce, &nonceSize);
    }
};

// One edge of the state machine. The test enters from, runs script, calls step, then compares the
// result, the new state and the driver's requests. An empty request list is a claim too: the step
// must not talk to the driver at all.
struct Transition {
    std::string name;
    State from;
    std::function<void(ScriptedDriver&)> script;  // chip behaviour for this step
    std::function<HRESULT(const WINBIO_ENGINE_INTERFACE&, PWINBIO_PIPELINE)> step;
    HRESULT expected;
    State to;
    std::vector<DWORD> requests;  // what reaches the driver, in order
};

// gtest names a case by its name rather than by its bytes.
void PrintTo(const Transition& c, std::ostream* os) {
    *os << c.name;
}

// The test calls script without checking it, and calling an empty std::function throws, so rows
// with nothing to script use this no-op.
const auto kNoScript = [](ScriptedDriver&) {};
const auto kChipFull = [](ScriptedDriver& d) {
    d.AnswerOnce(IOCTL_VENDOR_ISFULLTEMPLATERECORD, {.bytes = {0}});
};

HRESULT Create(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
    return e.CreateEnrollment(p);
}
HRESULT CreateAuthenticated(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
    PUCHAR nonce = nullptr;
    SIZE_T size = 0;
    return e.CreateEnrollmentAuthenticated(p, &nonce, &size);
}
HRESULT Update(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
    WINBIO_REJECT_DETAIL reject = 0;
    return e.UpdateEnrollment(p, &reject);
}
HRESULT Status(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
    WINBIO_REJECT_DETAIL reject = 0;
    return e.GetEnrollmentStatus(p, &reject);
}
HRESULT CheckDuplicate(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
    WINBIO_IDENTITY identity;
    WINBIO_BIOMETRIC_SUBTYPE finger = 0;
    BOOLEAN duplicate = FALSE;
    return e.CheckForDuplicate(p, &identity, &finger, &duplicate);
}
HRESULT Discard(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
    return e.DiscardEnrollment(p);
}
HRESULT Activate(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
    return e.Activate(p);
}

HRESULT ClearContext(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
    return e.ClearContext(p);
}
HRESULT CommitSid(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
    WINBIO_IDENTITY identity = AccountSid(28);
    return e.CommitEnrollment(p, &identity, 1, nullptr, 0);
}
HRESULT CommitSecure(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p) {
    WINBIO_IDENTITY identity = SecureIdentity();
    return e.CommitEnrollment(p, &identity, 1, nullptr, 0);
}

constexpr DWORD kRoom = IOCTL_VENDOR_ISFULLTEMPLATERECORD;
constexpr DWORD kBegin = IOCTL_VENDOR_ENROLLBEGIN;
constexpr DWORD kBeginAuth = IOCTL_VENDOR_ENROLLBEGINAUTH;
constexpr DWORD kTable = IOCTL_VENDOR_GETFWTEMPLATE;

std::vector<Transition> Transitions() {
    const HRESULT kBadState = WINBIO_E_INVALID_DEVICE_STATE;
    return {
        {"IdleCreate", State::Idle, kNoScript, Create, S_OK, State::OpenPlain, {kRoom, kBegin}},
        {"IdleCreateChipFull",
         State::Idle,
         kChipFull,
         Create,
         WINBIO_E_DATABASE_FULL,
         State::Idle,
         {kRoom}},
        {"IdleCreateBeginFails",
         State::Idle,
         [](ScriptedDriver& d) { d.FailOnce(kBegin, ERROR_GEN_FAILURE); },
         Create,
         WINBIO_E_DEVICE_FAILURE,
         State::Idle,
         {kRoom, kBegin}},
        {"IdleCreateRoomQueryCancelled",
         State::Idle,
         [](ScriptedDriver& d) { d.FailOnce(kRoom, ERROR_CANCELLED); },
         Create,
         WINBIO_E_CANCELED,
         State::Idle,
         {kRoom}},
        {"IdleCreateAuthenticated",
         State::Idle,
         kNoScript,
         CreateAuthenticated,
         S_OK,
         State::Begun,
         {kRoom, kBeginAuth}},
        {"IdleCreateAuthenticatedChipFull",
         State::Idle,
         kChipFull,
         CreateAuthenticated,
         WINBIO_E_DATABASE_FULL,
         State::Blocked,
         {kRoom}},
        {"IdleUpdate", State::Idle, kNoScript, Update, kBadState, State::Idle, {}},
        {"IdleStatus", State::Idle, kNoScript, Status, kBadState, State::Idle, {}},
        {"IdleCheckDuplicate", State::Idle, kNoScript, CheckDuplicate, kBadState, State::Idle, {}},
        {"IdleCommit", State::Idle, kNoScript, CommitSid, kBadState, State::Idle, {}},

        {"BlockedCreateRepeatsTheFailure",
         State::Blocked,
         kNoScript,
         Create,
         WINBIO_E_DATABASE_FULL,
         State::Blocked,
         {}},
        {"BlockedCreateAuthenticated",
         State::Blocked,
         kNoScript,
         CreateAuthenticated,
         S_OK,
         State::Begun,
         {kRoom, kBeginAuth}},
        {"BlockedActivate", State::Blocked, kNoScript, Activate, S_OK, State::Idle, {}},
        // The ClearContext that begins the next enrollment of an active unit.
        {"BlockedClearContext", State::Blocked, kNoScript, ClearContext, S_OK, State::Idle, {}},
        {"BegunClearContext", State::Begun, kNoScript, ClearContext, S_OK, State::Idle, {}},

        {"BegunCreateOpensWithoutRequest",
         State::Begun,
         kNoScript,
         Create,
         S_OK,
         State::OpenAuthenticated,
         {}},
        {"BegunUpdate", State::Begun, kNoScript, Update, kBadState, State::Begun, {}},
        {"BegunCreateAuthenticatedAgain",
         State::Begun,
         kNoScript,
         CreateAuthenticated,
         S_OK,
         State::Begun,
         {kRoom, kBeginAuth}},

        {"OpenPlainCreateBeginsAgain",
         State::OpenPlain,
         kNoScript,
         Create,
         S_OK,
         State::OpenPlain,
         {kRoom, kBegin}},
        {"OpenPlainCreateAuthenticated",
         State::OpenPlain,
         kNoScript,
         CreateAuthenticated,
         S_OK,
         State::OpenAuthenticated,
         {kRoom, kBeginAuth}},
        {"OpenPlainCreateAuthenticatedBeginFails",
         State::OpenPlain,
         [](ScriptedDriver& d) { d.FailOnce(kBeginAuth, ERROR_OPERATION_ABORTED); },
         CreateAuthenticated,
         WINBIO_E_CANCELED,
         State::Blocked,
         {kRoom, kBeginAuth}},
        {"OpenPlainUpdate",
         State::OpenPlain,
         kNoScript,
         Update,
         WINBIO_I_MORE_DATA,
         State::OpenPlain,
         {}},
        {"OpenPlainStatus",
         State::OpenPlain,
         kNoScript,
         Status,
         WINBIO_I_MORE_DATA,
         State::OpenPlain,
         {}},
        {"OpenPlainCheckDuplicate",
         State::OpenPlain,
         kNoScript,
         CheckDuplicate,
         S_OK,
         State::OpenPlain,
         {IOCTL_VENDOR_CHECKFORDUPLICATE}},
        {"OpenPlainDiscard", State::OpenPlain, kNoScript, Discard, S_OK, State::OpenPlain, {}},
        {"OpenPlainCommit",
         State::OpenPlain,
         kNoScript,
         CommitSid,
         S_OK,
         State::Idle,
         {kTable, IOCTL_VENDOR_ENROLLCOMMIT}},
        {"OpenPlainCommitTableFails",
         State::OpenPlain,
         [](ScriptedDriver& d) { d.FailOnce(kTable, ERROR_GEN_FAILURE); },
         CommitSid,
         WINBIO_E_DEVICE_FAILURE,
         State::OpenPlain,
         {kTable}},
        {"OpenPlainCommitRequestFails",
         State::OpenPlain,
         [](ScriptedDriver& d) { d.FailOnce(IOCTL_VENDOR_ENROLLCOMMIT, ERROR_GEN_FAILURE); },
         CommitSid,
         WINBIO_E_DEVICE_FAILURE,
         State::OpenPlain,
         {kTable, IOCTL_VENDOR_ENROLLCOMMIT}},
        {"OpenPlainActivate", State::OpenPlain, kNoScript, Activate, S_OK, State::Idle, {}},

        {"OpenAuthenticatedCommitReturnsToBegun",
         State::OpenAuthenticated,
         kNoScript,
         CommitSecure,
         S_OK,
         State::Begun,
         {kTable, IOCTL_VENDOR_ENROLLCOMMITSECURE}},
        {"OpenAuthenticatedCreate",
         State::OpenAuthenticated,
         kNoScript,
         Create,
         S_OK,
         State::OpenAuthenticated,
         {}},
        {"OpenAuthenticatedActivate",
         State::OpenAuthenticated,
         kNoScript,
         Activate,
         S_OK,
         State::Idle,
         {}},
    };
}

class EnrollmentStates : public EnrollmentFixture,
                         public ::testing::WithParamInterface<Transition> {};

TEST_P(EnrollmentStates, Transition) {
    const Transition& t = GetParam();
    Enter(t.from);
    // Runs after Enter, whose own calls would otherwise use up the one-time answers. In
    // IdleCreateChipFull nothing is consumed on the way, but
    // OpenPlainCreateAuthenticatedBeginFails has already sent a room query and a begin by now.
    t.script(driver);
    // Forgets the requests that Enter made, so that the list compared below belongs to the step
    // alone.
    driver.ClearRequests();

    EXPECT_EQ(t.step(*engine, &pipeline), t.expected);
    EXPECT_EQ(StateOf(*Context()), t.to) << "now " << Name(StateOf(*Context()));
    // Comparing whole lists checks the order and also catches an extra or a missing request.
    EXPECT_EQ(driver.Codes(), t.requests);
}

INSTANTIATE_TEST_SUITE_P(Engine, EnrollmentStates, ::testing::ValuesIn(Transitions()),
                         [](const auto& info) { return info.param.name; });

using EnrollmentFlow = EnrollmentFixture;

// Twelve samples complete an enrollment here: eleven calls ask for more data and the twelfth
// returns S_OK.
TEST_F(EnrollmentFlow, UpdateCountsTheSamplesOfTheEnrollCount) {
    ASSERT_EQ(engine->CreateEnrollment(&pipeline), S_OK);
    // A non-zero start shows that the first call really writes the reject detail.
    WINBIO_REJECT_DETAIL reject = 5;
    for (int call = 1; call <= 11; ++call) {
        EXPECT_EQ(engine->UpdateEnrollment(&pipeline, &reject), WINBIO_I_MORE_DATA) << call;
        EXPECT_EQ(reject, 0u);
    }
    EXPECT_EQ(engine->UpdateEnrollment(&pipeline, &reject), S_OK);
    EXPECT_TRUE(log.Has("EngineAdapterUpdateEnrollment", "EnrollUpdateCount: 0"));
    // Status does not look at the count.
    EXPECT_EQ(engine->GetEnrollmentStatus(&pipeline, &reject), WINBIO_I_MORE_DATA);
    // A second CreateEnrollment restarts it.
    ASSERT_EQ(engine->CreateEnrollment(&pipeline), S_OK);
    // The restarted count is 12 again, so one update brings it to the 11 in the log. Without the
    // restart it would have gone on from 0.
    EXPECT_EQ(engine->UpdateEnrollment(&pipeline, &reject), WINBIO_I_MORE_DATA);
    EXPECT_TRUE(log.Has("EngineAdapterUpdateEnrollment", "EnrollUpdateCount: 11"));
}

// The slot hands out a pointer into the context instead of a copy, so the next begin changes the
// bytes that the caller still points at.
TEST_F(EnrollmentFlow, AuthenticatedBeginHandsOutTheChipsNonce) {
    PUCHAR nonce = nullptr;
    SIZE_T nonceSize = 0;
    ASSERT_EQ(engine->CreateEnrollmentAuthenticated(&pipeline, &nonce, &nonceSize), S_OK);
    EXPECT_EQ(nonce, Context()->m_EnrollNonce);
    EXPECT_EQ(nonceSize, 32u);
    const IdentityField expected = Counting(0xA0);
    EXPECT_EQ(std::memcmp(nonce, expected.data(), 32), 0);
    // Despite its name, the logged uTemplateFull is 1 when the chip has room: it is the answer
    // byte that ScriptHealthyChip set, and the begin went ahead.
    EXPECT_TRUE(log.Has("EngineAdapterCreateEnrollmentAuthenticated", "uTemplateFull:0x1"));
    EXPECT_TRUE(log.Has("EngineAdapterCreateEnrollmentAuthenticated", "hr: 0"));

    // A failed begin leaves the service pointing at a zeroed nonce.
    driver.FailOnce(IOCTL_VENDOR_ENROLLBEGINAUTH, ERROR_GEN_FAILURE);
    // Reset so that the pointer check below proves that the failing call set it again, and not
    // that the first call's value survived.
    nonce = nullptr;
    EXPECT_EQ(engine->CreateEnrollmentAuthenticated(&pipeline, &nonce, &nonceSize),
              WINBIO_E_DEVICE_FAILURE);
    EXPECT_EQ(nonce, Context()->m_EnrollNonce);
    EXPECT_EQ(nonceSize, 32u);
    EXPECT_EQ(std::memcmp(nonce, IdentityField{}.data(), 32), 0);
    EXPECT_TRUE(log.Has("EngineAdapterCreateEnrollmentAuthenticated",
                        "EnrollBegin IoControl fail. LastErr:31"));
}

// A bad argument must not count as a failed begin. If it were stored in m_AuthenticateResult, the
// next plain create would be refused as Blocked.
TEST_F(EnrollmentFlow, AuthenticatedBeginArgumentFailuresLeaveNoTrace) {
    log.Mark();
    PUCHAR nonce = nullptr;
    SIZE_T nonceSize = 0;
    EXPECT_EQ(engine->CreateEnrollmentAuthenticated(&pipeline, nullptr, &nonceSize), E_POINTER);
    EXPECT_EQ(engine->CreateEnrollmentAuthenticated(&pipeline, &nonce, nullptr), E_POINTER);
    EXPECT_EQ(Context()->m_AuthenticateResult, S_OK);
    // Clearing the context in a copy keeps the real one in pipeline, where the fixture's
    // destructor still finds it to detach.
    WINBIO_PIPELINE detached = pipeline;
    detached.EngineContext = nullptr;
    EXPECT_EQ(engine->CreateEnrollmentAuthenticated(&detached, &nonce, &nonceSize),
              WINBIO_E_INVALID_DEVICE_STATE);
    // Each of the three calls logs its entry before testing arguments and then nothing more, so no
    // failure line may appear.
    EXPECT_EQ(log.Messages("EngineAdapterCreateEnrollmentAuthenticated"),
              (std::vector<std::string>{"->", "->", "->"}));
}

// One verdict of the chip. Status 0 is a match and the others listed are not; 11 has a log line of
// its own. None of them makes the slot fail: it returns S_OK and reports the verdict through
// duplicate.
struct DuplicateCase {
    std::string name;
    bool authenticated;
    uint8_t status;
    BOOLEAN duplicate;
    std::string logLine;
};

// gtest names a case by its name rather than by its bytes.
void PrintTo(const DuplicateCase& c, std::ostream* os) {
    *os << c.name;
}

class DuplicateCheck : public EnrollmentFixture,
                       public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateCheck, ReadsTheChipsVerdict) {
    const DuplicateCase& c = GetParam();
    Enter(c.authenticated ? State::OpenAuthenticated : State::OpenPlain);
    // Replaces the standing no-match answer. Finger 6 and an identity are sent for every status,
    // so the zeroed outputs of the no-match rows prove that the slot ignores them there.
    driver.Succeed(IOCTL_VENDOR_CHECKFORDUPLICATE, MatchAnswerBytes(c.status, 6, Counting(0x30)));
    driver.ClearRequests();

    WINBIO_IDENTITY identity;
    // With all outputs preset to 0xCC, a field that the slot forgot to write cannot pass for a
    // cleared one.
    std::memset(&identity, 0xCC, sizeof(identity));
    WINBIO_BIOMETRIC_SUBTYPE finger = 0xCC;
    BOOLEAN duplicate = 0xCC;
    ASSERT_EQ(engine->CheckForDuplicate(&pipeline, &identity, &finger, &duplicate), S_OK);

    const auto sent = driver.RequestsOf(IOCTL_VENDOR_CHECKFORDUPLICATE);
    ASSERT_EQ(sent.size(), 1u);
    // The request carries a single byte that tells the chip which kind of enrollment is open: 1
    // for authenticated, 0 for plain.
    EXPECT_EQ(sent[0].input, Bytes{static_cast<uint8_t>(c.authenticated ? 1 : 0)});
    EXPECT_EQ(duplicate, c.duplicate);
    EXPECT_TRUE(log.Has("EngineAdapterCheckForDuplicate", c.logLine));
    WINBIO_IDENTITY expected = {};
    if (c.duplicate) {
        // The same answer bytes are read in two ways. An authenticated enrollment takes the whole
        // field as a secure id. A plain one takes it as a SID of 28 bytes, 0x30 to 0x4B, and
        // leaves out the rest of the field. SidIdentity is used because AccountSid would overwrite
        // the first two bytes.
        expected = c.authenticated ? SecureIdentity(0x30) : SidIdentity(28, 0x30);
        EXPECT_EQ(finger, 6);
    } else {
        EXPECT_EQ(finger, 0);
    }
    // Compares the entire structure, so bytes of the union beyond the identity must be zero as
    // well.
    EXPECT_EQ(std::memcmp(&identity, &expected, sizeof(identity)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, DuplicateCheck,
    ::testing::Values(DuplicateCase{"PlainFound", false, 0, TRUE, "Found duplicate!"},
                      DuplicateCase{"AuthenticatedFound", true, 0, TRUE, "Found duplicate!"},
                      DuplicateCase{"NoMatch11", false, 11, FALSE, "Match Fail No duplicate"},
                      DuplicateCase{"OtherStatus5", false, 5, FALSE, "No duplicate"},
                      DuplicateCase{"OtherStatus12", true, 12, FALSE, "No duplicate"}),
    [](const auto& info) { return info.param.name; });

// Covers the slots around an extended enrollment, including how they treat wrong sizes, null
// pointers and a pipeline without a context.
TEST_F(EnrollmentFlow, ExtendedEnrollmentSlots) {
    WINBIO_EXTENDED_ENROLLMENT_PARAMETERS parameters = {};
    parameters.Size = sizeof(parameters);
    parameters.SubFactor = 3;
    EXPECT_EQ(engine->SetEnrollmentParameters(&pipeline, &parameters), S_OK);
    EXPECT_TRUE(log.Has("EngineAdapterSetEnrollmentParameters", "Parameters->SubFactor: 0x3"));
    // One byte short is enough to be refused, so a caller has to set Size before the call.
    parameters.Size = sizeof(parameters) - 1;
    EXPECT_EQ(engine->SetEnrollmentParameters(&pipeline, &parameters), E_INVALIDARG);
    EXPECT_EQ(engine->SetEnrollmentParameters(&pipeline, nullptr), E_POINTER);

    // The 0xCC pattern shows which fields the slot fills. Factor is written, whereas
    // TemplateStatus and SubFactor come back unchanged, so a caller cannot rely on those two being
    // cleared.
    WINBIO_EXTENDED_ENROLLMENT_STATUS status;
    std::memset(&status, 0xCC, sizeof(status));
    EXPECT_EQ(engine->QueryExtendedEnrollmentStatus(&pipeline, &status, sizeof(status) - 1),
              E_INVALIDARG);
    ASSERT_EQ(engine->QueryExtendedEnrollmentStatus(&pipeline, &status, sizeof(status)), S_OK);
    EXPECT_EQ(status.Factor, static_cast<ULONG>(WINBIO_TYPE_FINGERPRINT));
    EXPECT_EQ(status.TemplateStatus, static_cast<HRESULT>(0xCCCCCCCC));
    EXPECT_EQ(status.SubFactor, 0xCC);

    WINBIO_PIPELINE detached = pipeline;
    detached.EngineContext = nullptr;
    // The size has to be valid again; otherwise E_INVALIDARG could hide the state error that the
    // next check is after.
    parameters.Size = sizeof(parameters);
    EXPECT_EQ(engine->SetEnrollmentParameters(&detached, &parameters),
              WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(engine->QueryExtendedEnrollmentStatus(&detached, &status, sizeof(status)),
              WINBIO_E_INVALID_DEVICE_STATE);
    // Discarding needs no context and succeeds without one. Only a null pipeline is refused.
    EXPECT_EQ(engine->DiscardEnrollment(&detached), S_OK);
    EXPECT_EQ(engine->DiscardEnrollment(nullptr), E_POINTER);
    EXPECT_EQ(engine->CreateEnrollment(&detached), WINBIO_E_INVALID_DEVICE_STATE);
    // No enrollment was begun in this test, so even one begin request would mean that the create
    // on the detached pipeline reached the driver before it was refused.
    EXPECT_TRUE(driver.RequestsOf(IOCTL_VENDOR_ENROLLBEGIN).empty());
}

}  // namespace
}  // namespace enginetest
