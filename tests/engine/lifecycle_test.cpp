// Attach learning the chip's enrollment parameters, Detach, and the queries.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Follows an engine from Attach to Detach against a scripted driver. Attach asks the chip for its
// enrollment parameters, and the tests read the result back from the context, the query slots and
// the log; for a driver that does not know the request they expect fixed defaults. Further tests
// cover the failures that must leave no context behind, the state checks around a second Attach or
// Detach, and which slots work before Attach. The context pointer, not the engine handle, tells an
// attached pipeline from a free one, since the handle stays INVALID_HANDLE_VALUE throughout.
struct AttachCase {
    const char* name;
    std::optional<Bytes> enrollNumAnswer;  // nothing: the driver does not know the request
    ULONG fingers;
    ULONG hostUuid;
    ULONG templateTableSize;
    UCHAR sampleHint;
    const char* parameterLine;
};

// gtest names a case by its name rather than by its bytes.
void PrintTo(const AttachCase& c, std::ostream* os) {
    *os << c.name;
}

// The answer's bytes are enroll count, finger count and host UUID flag. The expected hint is one
// less than the enroll count: 13 gives 12 and 8 gives 7. The expected table size works out to 35
// bytes per finger without the flag (10 gives 350, 20 gives 700) and 52 with it (5 gives 260).
const AttachCase kAttachCases[] = {
    {"DriverWithoutEnrollNum", std::nullopt, 10, 0, 350, 12,
     "EnrollCount: 13 m_Fingers: 10 m_FwTemplateSize: 350"},
    {"HostUuidChip", Bytes{8, 5, 1}, 5, 1, 260, 7,
     "EnrollCount: 8 m_Fingers: 5 m_FwTemplateSize: 260"},
    {"PlainChip", Bytes{13, 20, 0}, 20, 0, 700, 12,
     "EnrollCount: 13 m_Fingers: 20 m_FwTemplateSize: 700"},
};

class AttachParameters : public EngineFixture, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(AttachParameters, LearnsTheChipsEnrollmentParameters) {
    const AttachCase& c = GetParam();
    // Without an answer the request is left unscripted, and the log line expected below shows that
    // it then fails with error 1, ERROR_INVALID_FUNCTION.
    if (c.enrollNumAnswer) {
        driver.Succeed(IOCTL_VENDOR_GETENROLLNUM, *c.enrollNumAnswer);
    }
    ASSERT_EQ(Attach(), S_OK);

    ASSERT_NE(Context(), nullptr);
    EXPECT_EQ(pipeline.EngineHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Context()->m_Fingers, c.fingers);
    EXPECT_EQ(Context()->m_bHostUuid, c.hostUuid);
    EXPECT_EQ(Context()->m_FwTemplateSize, c.templateTableSize);
    EXPECT_EQ(Context()->m_SampleHint, c.sampleHint);
    EXPECT_NE(Context()->m_pFwTemplate, nullptr);
    EXPECT_NE(Context()->m_Overlapped.hEvent, nullptr);

    SIZE_T hint = 0;
    EXPECT_EQ(engine->QuerySampleHint(&pipeline, &hint), S_OK);
    EXPECT_EQ(hint, c.sampleHint);
    WINBIO_EXTENDED_ENGINE_INFO info;
    // The fill makes the zero checks below meaningful: a capability field the slot forgot to write
    // would read 0xCCCCCCCC instead of 0.
    std::memset(&info, 0xCC, sizeof(info));
    ASSERT_EQ(engine->QueryExtendedInfo(&pipeline, &info, sizeof(info)), S_OK);
    EXPECT_EQ(info.GenericEngineCapabilities, 0u);
    EXPECT_EQ(info.Factor, static_cast<ULONG>(WINBIO_TYPE_FINGERPRINT));
    EXPECT_EQ(info.Specific.Fingerprint.Capabilities, 0u);
    const auto& needs = info.Specific.Fingerprint.EnrollmentRequirements;
    EXPECT_EQ(needs.GeneralSamples, c.sampleHint);
    EXPECT_EQ(needs.Center, 4u);
    EXPECT_EQ(needs.TopEdge, 1u);
    EXPECT_EQ(needs.BottomEdge, 1u);
    EXPECT_EQ(needs.LeftEdge, 1u);
    EXPECT_EQ(needs.RightEdge, 1u);

    EXPECT_TRUE(log.Has("EngineAdapterAttach", "->"));
    EXPECT_TRUE(log.Has("EngineAdapterAttach", c.parameterLine));
    EXPECT_TRUE(log.Has("EngineAdapterAttach", "hr: 0"));
    // Checked in both directions: the line must appear when the defaults were used and must be
    // absent when the chip answered.
    EXPECT_EQ(log.Has("EngineAdapterAttach",
                      "not support GetEnrollNum IoControl. Using default enroll count: 13 finger "
                      "numbers: 10. LastErr: 1"),
              !c.enrollNumAnswer.has_value());
    // GETENROLLNUM is the one request Attach sends.
    EXPECT_EQ(driver.Codes(), std::vector<DWORD>{IOCTL_VENDOR_GETENROLLNUM});
}

INSTANTIATE_TEST_SUITE_P(Engine, AttachParameters, ::testing::ValuesIn(kAttachCases),
                         [](const auto& info) { return std::string(info.param.name); });

using EngineLifecycle = EngineFixture;

// The defaults are for a driver that does not know the request. Any other
// failure, a short answer included, fails Attach: the defaults would misjudge
// a chip with other parameters.
TEST_F(EngineLifecycle, AttachFailsWhenTheParametersCannotBeRead) {
    // ERROR_NOT_SUPPORTED and ERROR_INVALID_FUNCTION are the two errors here that mean an unknown
    // request and lead to the defaults. ERROR_INVALID_PARAMETER may look similar but has to fail.
    const struct {
        const char* name;
        DWORD error;  // 0: an answer of two bytes
        HRESULT expected;
    } cases[] = {
        {"Busy", ERROR_BUSY, WINBIO_E_DEVICE_FAILURE},
        {"Cancelled", ERROR_CANCELLED, WINBIO_E_CANCELED},
        {"InvalidParameter", ERROR_INVALID_PARAMETER, WINBIO_E_DEVICE_FAILURE},
        {"ShortAnswer", 0, WINBIO_E_DEVICE_FAILURE},
        {"NotSupported", ERROR_NOT_SUPPORTED, S_OK},
        {"InvalidFunction", ERROR_INVALID_FUNCTION, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error == 0) {
            // Two bytes would be enough for the enroll count and the fingers, but the host UUID
            // flag is missing. Attach has to fail rather than take it as 0, because the flag
            // changes the template table size. The call itself succeeded, so the log line ends in
            // LastErr:0.
            driver.AnswerOnce(IOCTL_VENDOR_GETENROLLNUM, {.bytes = Bytes{8, 20}});
        } else {
            driver.FailOnce(IOCTL_VENDOR_GETENROLLNUM, c.error);
        }
        log.Mark();
        EXPECT_EQ(Attach(), c.expected);
        if (FAILED(c.expected)) {
            EXPECT_EQ(Context(), nullptr);
            EXPECT_TRUE(log.Has("EngineAdapterAttach",
                                "GetEnrollNum IoControl fail. LastErr:" + std::to_string(c.error)));
        } else {
            ASSERT_NE(Context(), nullptr);
            EXPECT_EQ(Context()->m_Fingers, 10u);
            // The cases share one pipeline, so a successful one has to detach; otherwise the next
            // Attach would be refused with WINBIO_E_INVALID_DEVICE_STATE.
            ASSERT_EQ(engine->Detach(&pipeline), S_OK);
        }
    }
}

TEST_F(EngineLifecycle, AttachRefusesAPipelineThatIsNotFree) {
    // A free pipeline has INVALID_HANDLE_VALUE here, so null counts as a handle in use. The
    // refusal comes before the chip is asked, hence the empty request list.
    pipeline.EngineHandle = nullptr;  // not INVALID_HANDLE_VALUE
    EXPECT_EQ(Attach(), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(Context(), nullptr);
    EXPECT_TRUE(driver.Requests().empty());
    EXPECT_TRUE(log.Has("EngineAdapterAttach", "hr: 0x8009800f"));

    pipeline.EngineHandle = INVALID_HANDLE_VALUE;
    ASSERT_EQ(Attach(), S_OK);
    // The handle is still INVALID_HANDLE_VALUE after the first Attach, so it is the existing
    // context that blocks the second. Keeping the pointer shows that the refused call neither
    // replaced nor dropped that context.
    WINIBIO_ENGINE_CONTEXT* attached = Context();
    EXPECT_EQ(Attach(), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(Context(), attached);

    EXPECT_EQ(engine->Attach(nullptr), E_POINTER);
}

TEST_F(EngineLifecycle, DetachFreesTheContextAndAttachStartsAfresh) {
    AnswerEnrollNum(8, 5, 1);
    ASSERT_EQ(Attach(), S_OK);
    // Leaves a trace in the old context, so that the check for 0 after the second Attach proves
    // the state was not carried over.
    Context()->m_bEnrolling = 1;

    EXPECT_EQ(engine->Detach(&pipeline), S_OK);
    EXPECT_EQ(Context(), nullptr);
    EXPECT_EQ(pipeline.EngineHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(engine->Detach(&pipeline), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(engine->Detach(nullptr), E_POINTER);

    // The second Attach meets a driver that no longer knows the request. A table size of 350
    // instead of the earlier 260, and a second request on record, show that the first chip's
    // parameters were not reused.
    driver.Fail(IOCTL_VENDOR_GETENROLLNUM, ERROR_NOT_SUPPORTED);
    ASSERT_EQ(Attach(), S_OK);
    EXPECT_EQ(Context()->m_bEnrolling, 0u);
    EXPECT_EQ(Context()->m_FwTemplateSize, 350u);
    EXPECT_EQ(driver.RequestsOf(IOCTL_VENDOR_GETENROLLNUM).size(), 2u);
}

// The preferred format and the index vector size are fixed answers and need no context. The sample
// hint and the extended info depend on what Attach learned, so they are refused until then. A null
// output is reported as E_POINTER even while the context is missing.
TEST_F(EngineLifecycle, QueriesBeforeAttach) {
    WINBIO_REGISTERED_FORMAT format = {};
    GUID vendor = {};
    ASSERT_EQ(engine->QueryPreferredFormat(&pipeline, &format, &vendor), S_OK);
    EXPECT_EQ(format.Owner, WINBIO_ANSI_381_FORMAT_OWNER);
    EXPECT_EQ(format.Type, WINBIO_ANSI_381_FORMAT_TYPE);
    const GUID zero = {};
    EXPECT_NE(std::memcmp(&vendor, &zero, sizeof(GUID)), 0);
    EXPECT_EQ(engine->QueryPreferredFormat(&pipeline, nullptr, &vendor), E_POINTER);
    EXPECT_EQ(engine->QueryPreferredFormat(&pipeline, &format, nullptr), E_POINTER);

    // Starts away from 0 so that the slot has to write the 0 itself.
    SIZE_T count = 99;
    EXPECT_EQ(engine->QueryIndexVectorSize(&pipeline, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(engine->QueryIndexVectorSize(&pipeline, nullptr), E_POINTER);

    SIZE_T hint = 0;
    EXPECT_EQ(engine->QuerySampleHint(&pipeline, &hint), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(engine->QuerySampleHint(&pipeline, nullptr), E_POINTER);

    WINBIO_EXTENDED_ENGINE_INFO info = {};
    // One byte short gives E_INVALIDARG although there is no context either, so the size is tested
    // before the context.
    EXPECT_EQ(engine->QueryExtendedInfo(&pipeline, &info, sizeof(info) - 1), E_INVALIDARG);
    EXPECT_EQ(engine->QueryExtendedInfo(&pipeline, &info, sizeof(info)),
              WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(engine->QueryExtendedInfo(&pipeline, nullptr, sizeof(info)), E_POINTER);
    EXPECT_TRUE(driver.Requests().empty());
}

TEST_F(EngineLifecycle, PipelineSlotsNeedOnlyWhatTheyUse) {
    // Before Attach: the pipeline slots succeed, the ones that need a context do not.
    EXPECT_EQ(engine->PipelineInit(&pipeline), S_OK);
    EXPECT_EQ(engine->Deactivate(&pipeline), S_OK);
    EXPECT_EQ(engine->RefreshCache(&pipeline), S_OK);
    EXPECT_EQ(engine->PipelineCleanup(&pipeline), S_OK);
    EXPECT_EQ(engine->ClearContext(&pipeline), WINBIO_E_INVALID_DEVICE_STATE);
    EXPECT_EQ(engine->Activate(&pipeline), WINBIO_E_INVALID_DEVICE_STATE);
    for (auto slot : {engine->PipelineInit, engine->Deactivate, engine->RefreshCache,
                      engine->PipelineCleanup, engine->ClearContext, engine->Activate}) {
        EXPECT_EQ(slot(nullptr), E_POINTER);
    }

    // Deactivate resets nothing; Activate and ClearContext (which begins every
    // enrollment of an active unit) end any enrollment state.
    ASSERT_EQ(Attach(), S_OK);
    for (auto reset : {engine->Activate, engine->ClearContext}) {
        Context()->m_bEnrolling = 1;
        Context()->m_AuthenticateFlag = 1;
        Context()->m_AuthenticateResult = WINBIO_E_DATABASE_FULL;
        EXPECT_EQ(engine->Deactivate(&pipeline), S_OK);
        EXPECT_EQ(Context()->m_bEnrolling, 1u);
        EXPECT_EQ(reset(&pipeline), S_OK);
        EXPECT_EQ(Context()->m_bEnrolling, 0u);
        EXPECT_EQ(Context()->m_AuthenticateFlag, 0u);
        EXPECT_EQ(Context()->m_AuthenticateResult, S_OK);
    }
}

// Runs without Attach, since the slot needs a pipeline but no context. Of the resume events the
// automatic one is accepted and PBT_APMRESUMESUSPEND is refused like an unknown value.
TEST_F(EngineLifecycle, PowerEvents) {
    struct {
        ULONG event;
        HRESULT expected;
    } const cases[] = {{PBT_APMSUSPEND, S_OK},
                       {PBT_APMPOWERSTATUSCHANGE, S_OK},
                       {PBT_APMRESUMEAUTOMATIC, S_OK},
                       {PBT_APMRESUMESUSPEND, E_INVALIDARG},
                       {0, E_INVALIDARG}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine->NotifyPowerChange(&pipeline, c.event), c.expected) << c.event;
    }
    EXPECT_EQ(engine->NotifyPowerChange(nullptr, PBT_APMSUSPEND), E_POINTER);
    // 0x12 is PBT_APMRESUMEAUTOMATIC, and 0x80070057 is the E_INVALIDARG of the refused events.
    EXPECT_TRUE(log.Has("EngineAdapterNotifyPowerChange", "PowerEventType: 0x12"));
    EXPECT_TRUE(log.Has("EngineAdapterNotifyPowerChange", "hr: 0x80070057"));
    EXPECT_TRUE(driver.Requests().empty());
}

}  // namespace
}  // namespace enginetest
