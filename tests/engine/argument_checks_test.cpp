// The enrollment and query slots refuse a missing pointer, each one in turn,
// before anything else: E_POINTER with its entry and exit lines, no request to
// the chip, the enrollment left as it was and every output the caller handed
// over left alone. Also the duplicate check's driver failure.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// A filler byte that is neither 0 nor 1, so a slot that clears an output, or stores TRUE or FALSE
// in it, leaves a visible difference.
constexpr UCHAR kDirty = 0xA5;
// The value fits in 32 bits, so where SIZE_T has 64 bits the upper half is zero. The comparison is
// with the whole value, so a write of 0 or of a small size still shows.
constexpr SIZE_T kDirtySize = 0xA5A5A5A5u;
constexpr ULONG kDirty32 = 0xA5A5A5A5u;
// Gives the nonce pointer a starting address that is not null. Its content is never read here; the
// address alone is compared, so a slot that sets the pointer to null or to a buffer of its own is
// noticed.
UCHAR g_elsewhere[1];

// Every output these slots write, preset to values none of them writes.
struct Outputs {
    // The structures are filled with memset, not member by member, so their padding bytes and
    // unused union members hold the pattern too. Untouched compares raw bytes and depends on that.
    // The scalar members get their presets from their initializers, which run before this body.
    Outputs() {
        std::memset(&identity, kDirty, sizeof(identity));
        std::memset(&format, kDirty, sizeof(format));
        std::memset(&vendorFormat, kDirty, sizeof(vendorFormat));
        std::memset(&engineInfo, kDirty, sizeof(engineInfo));
        std::memset(&enrollmentStatus, kDirty, sizeof(enrollmentStatus));
    }
    WINBIO_IDENTITY identity;
    WINBIO_BIOMETRIC_SUBTYPE subFactor = kDirty;
    // With 0xA5 the flag is neither TRUE nor FALSE, so both possible answers count as a write.
    BOOLEAN duplicate = kDirty;
    WINBIO_REJECT_DETAIL reject = kDirty32;
    PUCHAR nonce = g_elsewhere;
    SIZE_T nonceSize = kDirtySize;
    WINBIO_REGISTERED_FORMAT format;
    WINBIO_UUID vendorFormat;
    SIZE_T count = kDirtySize;
    SIZE_T hint = kDirtySize;
    WINBIO_EXTENDED_ENGINE_INFO engineInfo;
    WINBIO_EXTENDED_ENROLLMENT_STATUS enrollmentStatus;

    // Compares with a second, freshly built Outputs, so the presets of the structures are written
    // down once, in the constructor. A new member has to be added here as well as there; otherwise
    // a slot could write it without any test failing.
    bool Untouched() const {
        const Outputs preset;
        return std::memcmp(&identity, &preset.identity, sizeof(identity)) == 0 &&
               subFactor == kDirty && duplicate == kDirty && reject == kDirty32 &&
               nonce == g_elsewhere && nonceSize == kDirtySize &&
               std::memcmp(&format, &preset.format, sizeof(format)) == 0 &&
               std::memcmp(&vendorFormat, &preset.vendorFormat, sizeof(vendorFormat)) == 0 &&
               count == kDirtySize && hint == kDirtySize &&
               std::memcmp(&engineInfo, &preset.engineInfo, sizeof(engineInfo)) == 0 &&
               std::memcmp(&enrollmentStatus, &preset.enrollmentStatus, sizeof(enrollmentStatus)) ==
                   0;
    }
};

// Which pointer a case leaves out.
enum class Missing {
    // The trace of a failing case prints the enumerator as a number, counted from 0: "pointer 3"
    // is Duplicate and "pointer 13" is Status. Inserting a value in the middle shifts the numbers
    // after it.
    Pipeline,
    Identity,
    SubFactor,
    Duplicate,
    RejectDetail,
    Nonce,
    NonceSize,
    Parameters,
    Format,
    VendorFormat,
    Count,
    Hint,
    Info,
    Status
};

// Each call in the table wraps its pointer arguments in this, naming which one each is. The one
// the case leaves out becomes null and the others stay valid, so E_POINTER can come from that
// argument alone.
template <typename T>
T* Unless(Missing missing, Missing self, T* pointer) {
    return missing == self ? nullptr : pointer;
}

using SlotCall =
    std::function<HRESULT(const WINBIO_ENGINE_INTERFACE&, PWINBIO_PIPELINE, Outputs&, Missing)>;

// One engine slot with the pointers it must refuse. The test runs the call once for each entry in
// pointers.
struct SlotPointers {
    // Also builds the log name: the test looks for lines under "EngineAdapter" plus this text, so
    // it has to match the adapter's function name exactly, not merely describe the slot.
    const char* slot;
    SlotCall call;
    // May list only pointers that the call passes through Unless. With any other, the slot would
    // get a complete set of arguments, do its real work and change the enrollment that the later
    // cases share.
    std::vector<Missing> pointers;
};

// The table behind the test: 14 slots and 29 missing-pointer cases. A new slot needs a call that
// takes its outputs from Outputs, so that Untouched covers them, and a list of its pointers.
std::vector<SlotPointers> Slots() {
    using M = Missing;
    return {
        {"CheckForDuplicate",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs& o, M m) {
             return e.CheckForDuplicate(
                 Unless(m, M::Pipeline, p), Unless(m, M::Identity, &o.identity),
                 Unless(m, M::SubFactor, &o.subFactor), Unless(m, M::Duplicate, &o.duplicate));
         },
         {M::Pipeline, M::Identity, M::SubFactor, M::Duplicate}},
        {"CreateEnrollment",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs&, M m) {
             return e.CreateEnrollment(Unless(m, M::Pipeline, p));
         },
         {M::Pipeline}},
        {"CreateEnrollmentAuthenticated",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs& o, M m) {
             // The nonce output is itself a pointer, so the slot gets the address of a PUCHAR that
             // holds g_elsewhere. A refused call has to leave that address in place.
             return e.CreateEnrollmentAuthenticated(Unless(m, M::Pipeline, p),
                                                    Unless(m, M::Nonce, &o.nonce),
                                                    Unless(m, M::NonceSize, &o.nonceSize));
         },
         {M::Pipeline, M::Nonce, M::NonceSize}},
        {"UpdateEnrollment",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs& o, M m) {
             return e.UpdateEnrollment(Unless(m, M::Pipeline, p),
                                       Unless(m, M::RejectDetail, &o.reject));
         },
         {M::Pipeline, M::RejectDetail}},
        {"GetEnrollmentStatus",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs& o, M m) {
             return e.GetEnrollmentStatus(Unless(m, M::Pipeline, p),
                                          Unless(m, M::RejectDetail, &o.reject));
         },
         {M::Pipeline, M::RejectDetail}},
        {"DiscardEnrollment",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs&, M m) {
             return e.DiscardEnrollment(Unless(m, M::Pipeline, p));
         },
         {M::Pipeline}},
        {"SetEnrollmentParameters",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs&, M m) {
             // The parameters are an input, so they live here and not in Outputs. Size and
             // sub-factor are filled in so that, with the pipeline missing, nothing else about the
             // call is wrong.
             WINBIO_EXTENDED_ENROLLMENT_PARAMETERS parameters = {};
             parameters.Size = sizeof(parameters);
             parameters.SubFactor = 3;
             return e.SetEnrollmentParameters(Unless(m, M::Pipeline, p),
                                              Unless(m, M::Parameters, &parameters));
         },
         {M::Pipeline, M::Parameters}},
        {"QueryExtendedEnrollmentStatus",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs& o, M m) {
             // The size stays that of the full structure even when the pointer is null, so a
             // refusal can't be put down to a buffer that is too small.
             return e.QueryExtendedEnrollmentStatus(Unless(m, M::Pipeline, p),
                                                    Unless(m, M::Status, &o.enrollmentStatus),
                                                    sizeof(o.enrollmentStatus));
         },
         {M::Pipeline, M::Status}},
        {"CommitEnrollment",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs&, M m) {
             // A 28-byte SID that the duplicate and message checks would accept, so the missing
             // pointer is the one fault. The null payload with size 0 is not a case: a commit
             // without a payload is valid.
             WINBIO_IDENTITY identity = SidIdentity(28);
             return e.CommitEnrollment(Unless(m, M::Pipeline, p), Unless(m, M::Identity, &identity),
                                       2, nullptr, 0);
         },
         {M::Pipeline, M::Identity}},
        {"QueryPreferredFormat",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs& o, M m) {
             return e.QueryPreferredFormat(Unless(m, M::Pipeline, p),
                                           Unless(m, M::Format, &o.format),
                                           Unless(m, M::VendorFormat, &o.vendorFormat));
         },
         {M::Pipeline, M::Format, M::VendorFormat}},
        {"QueryIndexVectorSize",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs& o, M m) {
             return e.QueryIndexVectorSize(Unless(m, M::Pipeline, p),
                                           Unless(m, M::Count, &o.count));
         },
         {M::Pipeline, M::Count}},
        {"QuerySampleHint",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs& o, M m) {
             return e.QuerySampleHint(Unless(m, M::Pipeline, p), Unless(m, M::Hint, &o.hint));
         },
         {M::Pipeline, M::Hint}},
        {"QueryExtendedInfo",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs& o, M m) {
             return e.QueryExtendedInfo(Unless(m, M::Pipeline, p),
                                        Unless(m, M::Info, &o.engineInfo), sizeof(o.engineInfo));
         },
         {M::Pipeline, M::Info}},
        {"NotifyPowerChange",
         [](const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, Outputs&, M m) {
             return e.NotifyPowerChange(Unless(m, M::Pipeline, p), 4);
         },
         {M::Pipeline}},
    };
}

class EnrollmentPointers : public EngineFixture {
  protected:
    // An open plain enrollment: every slot above would go on to its work.
    void OpenEnrollment() {
        // The fatal assertions need a function that returns void, which is why the fixture offers
        // a helper with no result. The last one confirms that the enrollment is really open;
        // without that, the "stays open" check below would have nothing to prove.
        ASSERT_EQ(Attach(), S_OK);
        ScriptHealthyChip();
        ASSERT_EQ(engine->CreateEnrollment(&pipeline), S_OK);
        ASSERT_NE(Context()->m_bEnrolling, 0);
    }
};

// One enrollment is opened for all 29 calls and never reopened. A slot that got past its pointer
// check would therefore disturb the following cases too, so look at the first failure in the
// output before the rest.
TEST_F(EnrollmentPointers, EachMissingPointerIsRefusedWithNothingSentOrWritten) {
    OpenEnrollment();
    // Both values are read once, before the first call, and compared after each one, so a change
    // adds up and can't hide between two cases.
    const UCHAR samplesLeft = Context()->m_EnrollUpdateCount;
    const HRESULT authenticateResult = Context()->m_AuthenticateResult;
    for (const SlotPointers& slot : Slots()) {
        for (const Missing missing : slot.pointers) {
            SCOPED_TRACE(::testing::Message()
                         << slot.slot << ", pointer " << static_cast<int>(missing));
            // Requests and log lines of the previous case are put aside first. The checks below
            // want an empty request list and an exact list of lines, and the same slot is called
            // up to four times in a row.
            driver.ClearRequests();
            log.Mark();
            // Fresh outputs for each case, so a write made by one call isn't blamed on the next.
            Outputs outputs;
            EXPECT_EQ(slot.call(*engine, &pipeline, outputs, missing), E_POINTER);
            EXPECT_TRUE(outputs.Untouched());
            // The authenticated begin writes no exit line for a missing pointer.
            const std::string name = slot.slot;
            // The exact list is compared, so an additional line fails as well as a lacking one.
            // 0x80004003 is E_POINTER, the value the call has just returned.
            const std::vector<std::string> expectedLines =
                name == "CreateEnrollmentAuthenticated"
                    ? std::vector<std::string>{"->"}
                    : std::vector<std::string>{"->", "hr: 0x80004003"};
            EXPECT_EQ(log.Messages("EngineAdapter" + name), expectedLines);
            EXPECT_EQ(Context()->m_AuthenticateResult, authenticateResult);
            EXPECT_TRUE(driver.Requests().empty());
            // The enrollment stays open with its count: nothing was begun,
            // counted, committed or stored.
            EXPECT_NE(Context()->m_bEnrolling, 0);
            EXPECT_EQ(Context()->m_EnrollUpdateCount, samplesLeft);
            EXPECT_TRUE(storage.adds.empty());
        }
    }
}

// One driver error and the result the engine has to turn it into. The name becomes the suffix of
// the gtest case, so it must be unique and made of letters, digits or underscores.
struct DuplicateFailure {
    const char* name;
    DWORD error;
    HRESULT expected;
};

class DuplicateCheckFailure : public EngineFixture,
                              public ::testing::WithParamInterface<DuplicateFailure> {};

// The outputs are cleared before the request, so a failed check reports no
// duplicate and no identity; the enrollment stays open for another try.
TEST_P(DuplicateCheckFailure, ReportsTheMappedResultWithClearedOutputs) {
    const DuplicateFailure& c = GetParam();
    ASSERT_EQ(Attach(), S_OK);
    ScriptHealthyChip();
    ASSERT_EQ(engine->CreateEnrollment(&pipeline), S_OK);
    // Scripted after the enrollment is open, and followed by clearing the requests, so the counts
    // below cover the check alone and not the requests made while attaching and beginning.
    driver.Fail(IOCTL_VENDOR_CHECKFORDUPLICATE, c.error);
    driver.ClearRequests();

    // The outputs start out as 0xA5, so the zeros expected below can only come from the slot
    // itself.
    Outputs outputs;
    EXPECT_EQ(engine->CheckForDuplicate(&pipeline, &outputs.identity, &outputs.subFactor,
                                        &outputs.duplicate),
              c.expected);
    WINBIO_IDENTITY cleared = {};
    EXPECT_EQ(std::memcmp(&outputs.identity, &cleared, sizeof(cleared)), 0);
    EXPECT_EQ(outputs.subFactor, 0);
    EXPECT_EQ(outputs.duplicate, FALSE);
    EXPECT_EQ(driver.RequestsOf(IOCTL_VENDOR_CHECKFORDUPLICATE).size(), 1u);
    // Together with the line above: the check sends its one request and nothing else, neither a
    // second attempt nor a clean-up request.
    EXPECT_EQ(driver.Requests().size(), 1u);
    // The error is logged in decimal: ERROR_GEN_FAILURE gives "LastErr:31" and ERROR_CANCELLED
    // "LastErr:1223".
    EXPECT_TRUE(log.Has("EngineAdapterCheckForDuplicate",
                        "CheckForDuplicate IoControl fail. LastErr:" + std::to_string(c.error)));
    EXPECT_NE(Context()->m_bEnrolling, 0);
}

// Three different errors share WINBIO_E_CANCELED: an aborted operation, a cancelled one and a
// driver process that ended. A general failure is reported as a device failure instead.
INSTANTIATE_TEST_SUITE_P(
    Engine, DuplicateCheckFailure,
    ::testing::Values(DuplicateFailure{"GenFailure", ERROR_GEN_FAILURE, WINBIO_E_DEVICE_FAILURE},
                      DuplicateFailure{"Aborted", ERROR_OPERATION_ABORTED, WINBIO_E_CANCELED},
                      DuplicateFailure{"Cancelled", ERROR_CANCELLED, WINBIO_E_CANCELED},
                      DuplicateFailure{"DriverGone", ERROR_DRIVER_PROCESS_TERMINATED,
                                       WINBIO_E_CANCELED}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace enginetest
