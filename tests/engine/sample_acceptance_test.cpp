// AcceptSampleData: the sample checks in their order, the purpose sent to the
// chip, and the chip's status byte mapped to a reject detail and a result.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "engine_fixture.h"
#include "sample_builder.h"

namespace enginetest {
namespace {

// Drives AcceptSampleData through a table in which each row overrides only the defaults it is
// about, so one deviation is tested at a time. The parameterized test attaches if asked, scripts
// the chip's one-byte answer, then clears the request list and marks the log, so that the checks
// see only the call under test. A reject detail of 0 means the slot cleared it before returning,
// while kUntouched means it returned earlier. Null pointers have a test of their own, since the
// table passes valid pointers only.
struct AcceptCase {
    std::string name;
    SampleShape sample;
    WINBIO_BIR_PURPOSE purpose = WINBIO_PURPOSE_IDENTIFY;
    // Optional so that a claimed size of 0 stays distinct from no override: ZeroSize sets 0, and
    // value_or passes that 0 on.
    std::optional<SIZE_T> size;  // default: the whole sample
    bool attached = true;
    std::optional<uint8_t> chipStatus;  // nothing: the request fails
    HRESULT expected = S_OK;
    WINBIO_REJECT_DETAIL rejectDetail = 0;
    bool requestSent = true;
    std::string logLine;  // a line of the slot the case must produce
};

// gtest names a case by its name rather than by its bytes.
void PrintTo(const AcceptCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<AcceptCase> AcceptCases() {
    std::vector<AcceptCase> cases;
    auto add = [&](AcceptCase c) { cases.push_back(std::move(c)); };

    // Purposes: exactly one of the six, sent to the chip as it is.
    for (WINBIO_BIR_PURPOSE purpose : {0x01, 0x02, 0x04, 0x08, 0x10, 0x80}) {
        // The value is printed in decimal, so 0x80 becomes Purpose128; gtest needs names that are
        // unique and alphanumeric.
        add({.name = "Purpose" + std::to_string(purpose), .purpose = purpose, .chipStatus = 0});
    }
    for (WINBIO_BIR_PURPOSE purpose : {0x00, 0x03, 0x20, 0x81}) {
        // 0x03 and 0x81 each combine two valid purposes, 0x20 is a single bit outside the six, and
        // 0 names none.
        add({.name = "RefusedPurpose" + std::to_string(purpose),
             .purpose = purpose,
             .expected = E_INVALIDARG,
             .rejectDetail = kUntouched,
             .requestSent = false});
    }
    add({.name = "ZeroSize",
         .size = 0,
         .expected = E_INVALIDARG,
         .rejectDetail = kUntouched,
         .requestSent = false,
         .logLine = "SampleSize=0, Purpose=2"});

    // The sample's own checks, in order; RejectDetail is already cleared.
    add({.name = "ForeignFormatType",
         .sample = {.formatType = 0x0402},
         .expected = E_INVALIDARG,
         .requestSent = false,
         .logLine = "Unsupported Biometric Data format: 27 1026"});
    // The raw flag is present in 0x21, so a test for that bit alone would let this sample through;
    // the flags must equal raw exactly.
    add({.name = "FlagsRawPlusIntegrity",
         .sample = {.dataFlags = 0x21},
         .expected = E_INVALIDARG,
         .requestSent = false,
         .logLine = "Unsupported Biometric Data Type: 0x21"});
    // Both the flags and the format owner are wrong here. The expected line names the format,
    // which shows that the format is tested first.
    add({.name = "FormatBeforeFlags",
         .sample = {.dataFlags = 0x21, .formatOwner = 0x0001},
         .expected = E_INVALIDARG,
         .requestSent = false,
         .logLine = "Unsupported Biometric Data format: 1 1025"});
    add({.name = "PixelDepth16",
         .sample = {.pixelDepth = 16},
         .expected = WINBIO_E_UNSUPPORTED_DATA_FORMAT,
         .requestSent = false,
         .logLine = "Unsupported pixel depth: 16"});
    add({.name = "Compressed",
         .sample = {.compression = 1},
         .expected = WINBIO_E_UNSUPPORTED_DATA_FORMAT,
         .requestSent = false,
         .logLine = "Unsupported image compression algorithm: 1"});

    // Block offsets come from the driver: the blocks must lie inside the sample.
    add({.name = "TruncatedBeforeStandardBlockEnd",
         .size = 80 + 35,
         .expected = E_INVALIDARG,
         .requestSent = false});
    // The standard block starts at 80 and needs 36 bytes, so 116 is the smallest accepted size and
    // 115, the case above, is refused.
    add({.name = "StandardBlockJustFits", .size = 80 + 36, .chipStatus = 0});
    // A 48-byte header at offset 100 would end at 148, past the 137 bytes of the sample.
    add({.name = "HeaderOffsetOutside",
         .sample = {.headerOffset = 100},
         .expected = E_INVALIDARG,
         .requestSent = false});
    // In 32 bits 0xFFFFFFF0 + 36 wraps to 20, which looks inside the sample, so the end of the
    // block must be computed without wrapping.
    add({.name = "StandardOffsetNear4GiB",
         .sample = {.standardDataOffset = 0xFFFFFFF0u},
         .expected = E_INVALIDARG,
         .requestSent = false});
    // One byte less than the 32-byte BIR, so the block offsets must not be relied on yet.
    add({.name = "SmallerThanTheBlockTable",
         .size = 31,
         .expected = E_INVALIDARG,
         .requestSent = false});

    // Every sample test comes before the context test.
    add({.name = "NoContextAfterSampleTests",
         .attached = false,
         .expected = WINBIO_E_INVALID_DEVICE_STATE,
         .requestSent = false});
    add({.name = "NoContextButBadSample",
         .sample = {.pixelDepth = 16},
         .attached = false,
         .expected = WINBIO_E_UNSUPPORTED_DATA_FORMAT,
         .requestSent = false});

    // The chip's status byte.
    for (int status = 0; status <= 13; ++status) {
        AcceptCase c{.name = "ChipStatus" + std::to_string(status),
                     .chipStatus = static_cast<uint8_t>(status)};
        // Statuses 1 to 10 are passed on as the reject detail unchanged, so 7 gives detail 7.
        // Statuses 0, 11 and 13 keep the defaults: S_OK and detail 0.
        if (status >= 1 && status <= 10) {
            c.expected = WINBIO_E_BAD_CAPTURE;
            c.rejectDetail = static_cast<WINBIO_REJECT_DETAIL>(status);
        } else if (status == 12) {
            c.expected = WINBIO_E_BAD_CAPTURE;
            c.rejectDetail = WINBIO_FP_TOO_SKEWED;
            c.logLine = "AcceptStatus: 0xc";
        }
        add(c);
    }
    add({.name = "ChipStatus255", .chipStatus = 0xFF, .logLine = "AcceptStatus: 0xff"});
    // With no chipStatus the driver fails with ERROR_OPERATION_ABORTED, which is the 995 in the
    // log line. The request still counts as sent.
    add({.name = "RequestCancelled",
         .expected = WINBIO_E_CANCELED,
         .logLine = "AcceptSample IoControl fail. LastErr:995"});
    return cases;
}

class SampleAcceptance : public EngineFixture, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(SampleAcceptance, ChecksInOrderAndMapsTheChipStatus) {
    const AcceptCase& c = GetParam();
    if (c.attached) {
        ASSERT_EQ(Attach(), S_OK);
    }
    if (c.chipStatus) {
        driver.Succeed(IOCTL_VENDOR_ACCEPTSAMPLE, {*c.chipStatus});
    } else {
        driver.Fail(IOCTL_VENDOR_ACCEPTSAMPLE, ERROR_OPERATION_ABORTED);
    }
    // Whatever Attach sent or logged must not count, as the checks below expect exactly one
    // request or none.
    driver.ClearRequests();
    log.Mark();

    CaptureSample sample(c.sample);
    WINBIO_REJECT_DETAIL reject = kUntouched;
    EXPECT_EQ(engine->AcceptSampleData(&pipeline, sample.Bir(), c.size.value_or(sample.Size()),
                                       c.purpose, &reject),
              c.expected);
    EXPECT_EQ(reject, c.rejectDetail);

    const auto sent = driver.RequestsOf(IOCTL_VENDOR_ACCEPTSAMPLE);
    if (c.requestSent) {
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].input, Bytes{c.purpose});
        EXPECT_EQ(sent[0].outputSize, 1u);
        EXPECT_TRUE(sent[0].overlapped);  // an OVERLAPPED of its own, waited for
    } else {
        EXPECT_TRUE(sent.empty());
    }
    const char* fn = "EngineAdapterAcceptSampleData";
    if (!c.logLine.empty()) {
        EXPECT_TRUE(log.Has(fn, c.logLine)) << c.logLine;
    }
    char exit[32];
    // %#x prints zero without a prefix, so success is looked up as "hr: 0" and E_INVALIDARG as
    // "hr: 0x80070057".
    std::snprintf(exit, sizeof(exit), "hr: %#x", static_cast<unsigned>(c.expected));
    EXPECT_TRUE(log.Has(fn, exit));
}

INSTANTIATE_TEST_SUITE_P(Engine, SampleAcceptance, ::testing::ValuesIn(AcceptCases()),
                         [](const auto& info) { return info.param.name; });

using SampleAcceptanceArguments = EngineFixture;

TEST_F(SampleAcceptanceArguments, NullArgumentsWriteNothing) {
    // Attached first, so a missing context cannot be the reason for the refusals below.
    ASSERT_EQ(Attach(), S_OK);
    CaptureSample sample;
    WINBIO_REJECT_DETAIL reject = kUntouched;
    EXPECT_EQ(engine->AcceptSampleData(nullptr, sample.Bir(), sample.Size(), 2, &reject),
              E_POINTER);
    EXPECT_EQ(engine->AcceptSampleData(&pipeline, nullptr, sample.Size(), 2, &reject), E_POINTER);
    EXPECT_EQ(engine->AcceptSampleData(&pipeline, sample.Bir(), sample.Size(), 2, nullptr),
              E_POINTER);
    EXPECT_EQ(reject, kUntouched);
}

}  // namespace
}  // namespace enginetest
