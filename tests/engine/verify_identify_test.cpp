// Verify, identify and authenticated identify over the chip's status byte and
// the shapes of identity it may answer or be asked about.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Runs the three matching slots against a scripted chip answer and checks what each hands back.
// MatchCases builds a common set of rows for every slot and adds rows for verify alone, because
// verify compares the chip's identity with the one asked about. MapsTheChipsAnswer attaches,
// scripts the answer, clears the recorded requests, marks the log and calls the slot the row
// names; checks shared by the slots follow the switch. The MatchLogs tests cover what the table
// leaves out: the identities in the log, the limits on the nonce and answers that are cut short.
enum class Slot { Verify, Identify, IdentifyAuthenticated };

// Differs from the 3 asked for in VerifyOtherFinger, and from 0 and 0xCC, so a finger that was
// cleared or never written cannot pass for the chip's.
constexpr uint8_t kChipFinger = 2;

// What the chip answers: a 28-byte SID (or secure identity) starting at 0x10.
IdentityField ChipSid(size_t sidBytes = 28) {
    // With 28 bytes the field holds 0x10 to 0x2b followed by four zero bytes; with 32 the last
    // four are filled too, which is what the NonZeroTail rows need.
    return Counting(0x10, sidBytes);
}

// One call and its expected outcome. The defaults for asked and chipIdentity agree with each
// other, so a row that sets only status 0 describes a match, and a row for a mismatch must change
// one of them. A rejectDetail of 0 means the slot cleared it; kUntouched means it returned before
// that.
struct MatchCase {
    std::string name;
    Slot slot;
    std::optional<uint8_t> status;  // nothing: the request fails (ERROR_GEN_FAILURE)
    IdentityField chipIdentity = ChipSid();
    WINBIO_IDENTITY asked = SidIdentity(28);  // verify only
    WINBIO_BIOMETRIC_SUBTYPE askedFinger = WINBIO_SUBTYPE_ANY;
    bool attached = true;
    HRESULT expected = S_OK;
    WINBIO_REJECT_DETAIL rejectDetail = 0;
    bool matched = false;  // verify: *Match; identify: identity filled
    std::string logLine;
};

// gtest names a case by its name rather than by its bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries the same 32 bytes as ChipSid(32), so when verify finds no match in the NonZeroTail row,
// the cause is the filled tail and not a difference in the bytes.
WINBIO_IDENTITY SidWithTail() {
    WINBIO_IDENTITY identity = SidIdentity(32);
    return identity;
}

std::vector<MatchCase> MatchCases() {
    std::vector<MatchCase> cases;
    for (Slot slot : {Slot::Verify, Slot::Identify, Slot::IdentifyAuthenticated}) {
        const std::string prefix = slot == Slot::Verify     ? "Verify"
                                   : slot == Slot::Identify ? "Identify"
                                                            : "IdentifyAuth";
        // The same chip status 11 reads differently per slot: verify reports that the one identity
        // asked about did not match, while both identify slots report an unknown identity.
        const HRESULT noMatch = slot == Slot::Verify ? WINBIO_E_NO_MATCH : WINBIO_E_UNKNOWN_ID;
        cases.push_back({.name = prefix + "Matched", .slot = slot, .status = 0, .matched = true});
        // The two ends of the range 1 to 10 and one value inside it; each is expected back
        // unchanged as the reject detail.
        for (uint8_t status : {1, 7, 10}) {
            cases.push_back({.name = prefix + "Rejected" + std::to_string(status),
                             .slot = slot,
                             .status = status,
                             .expected = WINBIO_E_BAD_CAPTURE,
                             .rejectDetail = status});
        }
        // 12 lies outside the range that is passed on unchanged, so it has a reject detail of its
        // own.
        cases.push_back({.name = prefix + "Skewed12",
                         .slot = slot,
                         .status = 12,
                         .expected = WINBIO_E_BAD_CAPTURE,
                         .rejectDetail = WINBIO_FP_TOO_SKEWED,
                         .logLine = "AuthData: 0xc"});
        // No match is an answer about the finger, not a bad capture, so the reject detail stays 0.
        cases.push_back(
            {.name = prefix + "NoMatch11", .slot = slot, .status = 11, .expected = noMatch});
        // Statuses of no meaning succeed without a match.
        for (uint8_t status : {13, 0xFF}) {
            // The result is S_OK, so a caller has to look at the match flag or the identity:
            // verify sets *Match to FALSE and the identify slots leave a zeroed identity.
            cases.push_back({.name = prefix + "Status" + std::to_string(status),
                             .slot = slot,
                             .status = status});
        }
        // Leaving status unset makes the driver fail with ERROR_GEN_FAILURE, the 31 in the log
        // line. The text is the same for all three slots, although authenticated identify sends a
        // different control code.
        cases.push_back({.name = prefix + "DriverFailure",
                         .slot = slot,
                         .expected = WINBIO_E_DEVICE_FAILURE,
                         .logLine = "IdentifyFeature IoControl fail. LastErr:31"});
        // Authenticated identify tests its context before it clears anything.
        cases.push_back({.name = prefix + "NoContext",
                         .slot = slot,
                         .status = 0,
                         .attached = false,
                         .expected = WINBIO_E_INVALID_DEVICE_STATE,
                         .rejectDetail = slot == Slot::IdentifyAuthenticated ? kUntouched : 0});
        // A field with bytes 28..31 set is no 28-byte SID: plain slots refuse it, the
        // secure identity of the authenticated slot has no such test.
        cases.push_back({.name = prefix + "NonZeroTail",
                         .slot = slot,
                         .status = 0,
                         .chipIdentity = ChipSid(32),
                         .asked = SidWithTail(),
                         .expected = slot == Slot::IdentifyAuthenticated ? S_OK : noMatch,
                         .matched = slot == Slot::IdentifyAuthenticated});
    }

    // Verify's comparison on the host.
    WINBIO_IDENTITY other = SidIdentity(28, 0x11);
    GUID guid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    // The chip reports status 0 in all of these rows, so a result of no match can only come from
    // the engine's own comparison of identity and finger.
    const struct {
        const char* name;
        WINBIO_IDENTITY asked;
        WINBIO_BIOMETRIC_SUBTYPE finger;
        IdentityField chip;
        bool matched;
    } verifyShapes[] = {
        {"VerifySpecificFingerMatches", SidIdentity(28), kChipFinger, ChipSid(), true},
        {"VerifyOtherFinger", SidIdentity(28), 3, ChipSid(), false},
        {"VerifyShortSidComparesItsBytes", SidIdentity(24), WINBIO_SUBTYPE_ANY, ChipSid(24), true},
        {"VerifyOtherSid", other, WINBIO_SUBTYPE_ANY, ChipSid(), false},
        {"VerifyGuidNeverMatches", GuidIdentity(guid), WINBIO_SUBTYPE_ANY, ChipSid(), false},
        {"VerifySecureNeverMatches", SecureIdentity(0x10), WINBIO_SUBTYPE_ANY, ChipSid(), false},
        {"VerifyWildcardNeverMatches", WildcardIdentity(), WINBIO_SUBTYPE_ANY, ChipSid(), false},
        // An empty SID would match every template; one above 32 bytes cannot fit the field.
        {"VerifyEmptySid", SidIdentity(0), WINBIO_SUBTYPE_ANY, ChipSid(), false},
        {"VerifySidAbove32", SidIdentity(33), WINBIO_SUBTYPE_ANY, ChipSid(), false},
    };
    // The expected result follows from the matched flag alone, so a new shape needs no HRESULT of
    // its own.
    for (const auto& shape : verifyShapes) {
        cases.push_back({.name = shape.name,
                         .slot = Slot::Verify,
                         .status = 0,
                         .chipIdentity = shape.chip,
                         .asked = shape.asked,
                         .askedFinger = shape.finger,
                         .expected = shape.matched ? S_OK : WINBIO_E_NO_MATCH,
                         .matched = shape.matched});
    }
    // Refused before the reject detail is cleared and before a request is sent. The test makes no
    // check of the other outputs for this result.
    cases.push_back({.name = "VerifyNoSubFactor",
                     .slot = Slot::Verify,
                     .status = 0,
                     .askedFinger = WINBIO_SUBTYPE_NO_INFORMATION,
                     .expected = E_INVALIDARG,
                     .rejectDetail = kUntouched});
    return cases;
}

class MatchOnChip : public EngineFixture, public ::testing::WithParamInterface<MatchCase> {
  protected:
    // 20 bytes, fewer than the 32 the slot accepts, so the comparison with the recorded input also
    // shows that a short nonce is sent without padding.
    const uint8_t kNonce[20] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
};

TEST_P(MatchOnChip, MapsTheChipsAnswer) {
    const MatchCase& c = GetParam();
    if (c.attached) {
        ASSERT_EQ(Attach(), S_OK);
    }
    // Starts at 0x80 while the chip's identity starts at 0x10, so an engine that mixed up the two
    // fields would fail the comparisons.
    const IdentityField authentication = Counting(0x80);
    // Verify and identify send the same request and differ only in what the engine does with the
    // answer; authenticated identify has a code and an answer layout of its own.
    const DWORD code = c.slot == Slot::IdentifyAuthenticated ? IOCTL_VENDOR_IDENTIFYAUTH
                                                             : IOCTL_VENDOR_IDENTIFYFEATURE;
    if (c.status) {
        driver.Succeed(code,
                       c.slot == Slot::IdentifyAuthenticated
                           ? AuthAnswerBytes(*c.status, kChipFinger, c.chipIdentity, authentication)
                           : MatchAnswerBytes(*c.status, kChipFinger, c.chipIdentity));
    } else {
        driver.Fail(code, ERROR_GEN_FAILURE);
    }
    // Requests and log lines from Attach must be out of the way, because the checks below count
    // requests and look for this call's exit line.
    driver.ClearRequests();
    log.Mark();

    WINBIO_REJECT_DETAIL reject = kUntouched;
    WINBIO_IDENTITY identity;
    // A fill that is neither zero nor a valid identity, so the later comparisons can tell an
    // output that was cleared from one that was never written.
    std::memset(&identity, 0xCC, sizeof(identity));
    WINBIO_BIOMETRIC_SUBTYPE finger = 0xCC;
    const char* fn = nullptr;
    HRESULT hr = S_OK;
    switch (c.slot) {
        case Slot::Verify: {
            fn = "EngineAdapterVerifyFeatureSet";
            WINBIO_IDENTITY asked = c.asked;
            // 0xCC is neither TRUE nor FALSE, so the slot has to write the flag itself for either
            // expectation to hold.
            BOOLEAN match = 0xCC;
            // Non-null values that are never dereferenced: the slot must replace them with null,
            // and the sizes of 7 with 0, since no payload or hash is returned.
            PUCHAR payload = reinterpret_cast<PUCHAR>(1), hash = reinterpret_cast<PUCHAR>(1);
            SIZE_T payloadSize = 7, hashSize = 7;
            hr = engine->VerifyFeatureSet(&pipeline, &asked, c.askedFinger, &match, &payload,
                                          &payloadSize, &hash, &hashSize, &reject);
            if (hr != E_INVALIDARG) {
                EXPECT_EQ(match, c.matched ? TRUE : FALSE);
                EXPECT_EQ(payload, nullptr);
                EXPECT_EQ(hash, nullptr);
                EXPECT_EQ(payloadSize + hashSize, 0u);
            }
            break;
        }
        case Slot::Identify: {
            fn = "EngineAdapterIdentifyFeatureSet";
            PUCHAR payload = reinterpret_cast<PUCHAR>(1), hash = reinterpret_cast<PUCHAR>(1);
            SIZE_T payloadSize = 7, hashSize = 7;
            hr = engine->IdentifyFeatureSet(&pipeline, &identity, &finger, &payload, &payloadSize,
                                            &hash, &hashSize, &reject);
            // Checked for every outcome, including a missing context, so these four outputs must
            // be cleared before any early return.
            EXPECT_EQ(payload, nullptr);
            EXPECT_EQ(hash, nullptr);
            EXPECT_EQ(payloadSize + hashSize, 0u);
            if (c.matched) {
                EXPECT_EQ(identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_SID));
                EXPECT_EQ(identity.Value.AccountSid.Size, 28u);
                EXPECT_EQ(std::memcmp(identity.Value.AccountSid.Data, c.chipIdentity.data(), 28),
                          0);
                // The byte just after the 28-byte SID. It held 0xCC before the call, so a zero
                // here shows that the rest of the field was written too.
                EXPECT_EQ(identity.Value.AccountSid.Data[28], 0);
                EXPECT_EQ(finger, kChipFinger);
            }
            break;
        }
        case Slot::IdentifyAuthenticated: {
            fn = "EngineAdapterIdentifyFeatureSetAuthenticated";
            PUCHAR auth = nullptr;
            SIZE_T authSize = 0;
            // The slot takes a non-const pointer, hence the cast on the constant nonce.
            hr = engine->IdentifyFeatureSetAuthenticated(&pipeline, const_cast<PUCHAR>(kNonce),
                                                         sizeof(kNonce), &identity, &finger,
                                                         &reject, &auth, &authSize);
            if (c.attached) {
                // Whatever the outcome, the service points at the context's 32 bytes.
                ASSERT_EQ(auth, Context()->m_Authentication);
                EXPECT_EQ(authSize, 32u);
                // The authentication value is handed out only with a match; for any other outcome
                // the 32 bytes must be zero, even if the chip's answer carried a value, as with
                // status 11.
                const IdentityField expected = c.matched ? authentication : IdentityField{};
                EXPECT_EQ(std::memcmp(auth, expected.data(), 32), 0);
                const auto sent = driver.RequestsOf(IOCTL_VENDOR_IDENTIFYAUTH);
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0].input, Bytes(std::begin(kNonce), std::end(kNonce)));
                // Room for a status byte, a finger byte and two 32-byte fields: 1 + 1 + 32 + 32 =
                // 66.
                EXPECT_EQ(sent[0].outputSize, 66u);
            }
            if (c.matched) {
                EXPECT_EQ(identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_SECURE_ID));
                EXPECT_EQ(std::memcmp(identity.Value.SecureId, c.chipIdentity.data(), 32), 0);
                EXPECT_EQ(finger, kChipFinger);
            }
            break;
        }
    }
    EXPECT_EQ(hr, c.expected);
    EXPECT_EQ(reject, c.rejectDetail);
    // Verify has no identity output, and without a context authenticated identify returns before
    // clearing, so both are left out here.
    if (c.slot != Slot::Verify && !c.matched && c.attached) {
        const WINBIO_IDENTITY cleared = {};
        EXPECT_EQ(std::memcmp(&identity, &cleared, sizeof(identity)), 0);
        EXPECT_EQ(finger, 0);
    }
    // Looks at requests of every code, not just the slot's own: a call refused on the host must
    // not reach the driver at all.
    if (!c.attached || hr == E_INVALIDARG) {
        EXPECT_TRUE(driver.Requests().empty());
    }
    if (!c.logLine.empty()) {
        EXPECT_TRUE(log.Has(fn, c.logLine)) << c.logLine;
    }
    char exit[32];
    std::snprintf(exit, sizeof(exit), "hr: %#x", static_cast<unsigned>(c.expected));
    EXPECT_TRUE(log.Has(fn, exit));
}

INSTANTIATE_TEST_SUITE_P(Engine, MatchOnChip, ::testing::ValuesIn(MatchCases()),
                         [](const auto& info) { return info.param.name; });

using MatchLogs = EngineFixture;

TEST_F(MatchLogs, SuccessfulMatchesLogTheIdentities) {
    ASSERT_EQ(Attach(), S_OK);
    driver.Succeed(IOCTL_VENDOR_IDENTIFYFEATURE, MatchAnswerBytes(0, kChipFinger, ChipSid()));
    driver.Succeed(IOCTL_VENDOR_IDENTIFYAUTH,
                   AuthAnswerBytes(0, kChipFinger, Counting(0x40), Counting(0x80)));
    // The bytes 0x10 to 0x2b in lower-case hex, 28 bytes as 56 digits.
    const std::string sid28 = "101112131415161718191a1b1c1d1e1f202122232425262728292a2b";

    WINBIO_IDENTITY identity = SidIdentity(28);
    BOOLEAN match = FALSE;
    PUCHAR blob = nullptr;
    SIZE_T size = 0;
    WINBIO_REJECT_DETAIL reject = 0;
    // blob and size each stand in for both the payload and the hash outputs, which works because
    // this test reads neither. The 0xFF is the subtype for any finger and appears as such in the
    // log line below.
    ASSERT_EQ(engine->VerifyFeatureSet(&pipeline, &identity, 0xFF, &match, &blob, &size, &blob,
                                       &size, &reject),
              S_OK);
    const char* verify = "EngineAdapterVerifyFeatureSet";
    EXPECT_TRUE(log.Has(verify, "SubFactor: 0xff Type: 0x3"));
    EXPECT_TRUE(log.Has(verify, "Type: 0x3 AccountSid.Size:0x1c AccountSid: " + sid28));
    EXPECT_TRUE(log.Has(verify, "AuthData: 0"));
    // The chip's field is logged at its full 32 bytes, hence the eight zero digits after the SID,
    // while the identity asked about is logged only up to its size of 0x1c.
    EXPECT_TRUE(log.Has(verify, "AuthData Id: " + sid28 + "00000000"));
    EXPECT_TRUE(log.Has(verify, "Match Succeed"));

    WINBIO_BIOMETRIC_SUBTYPE finger = 0;
    // Reuses identity, now as an output. The finger logged is the chip's 2, not the 0xff that
    // verify was asked for.
    ASSERT_EQ(engine->IdentifyFeatureSet(&pipeline, &identity, &finger, &blob, &size, &blob, &size,
                                         &reject),
              S_OK);
    const char* identify = "EngineAdapterIdentifyFeatureSet";
    EXPECT_TRUE(
        log.Has(identify, "SubFactor: 0x2 Type: 0x3 AccountSid.Size:0x1c AccountSid: " + sid28));
    EXPECT_TRUE(log.Has(identify, "Identify Match Succeed"));

    uint8_t nonce[32] = {};
    PUCHAR auth = nullptr;
    ASSERT_EQ(engine->IdentifyFeatureSetAuthenticated(&pipeline, nonce, sizeof(nonce), &identity,
                                                      &finger, &reject, &auth, &size),
              S_OK);
    const char* authenticated = "EngineAdapterIdentifyFeatureSetAuthenticated";
    EXPECT_TRUE(log.Has(authenticated, "SubFactor: 0x2 Type: 0x4"));
    // The secure identity starts at 0x40 here and the authentication at 0x80, so each log line can
    // only be satisfied by its own field.
    EXPECT_TRUE(log.Has(authenticated,
                        "SecureId: "
                        "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f"));
    EXPECT_TRUE(log.Has(authenticated,
                        "*Authentication: "
                        "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"));
}

TEST_F(MatchLogs, AuthenticatedIdentifyRefusesANonceAboveThirtyTwoBytes) {
    ASSERT_EQ(Attach(), S_OK);
    Context()->m_Authentication[0] = 0x55;  // left from an earlier identification
    uint8_t nonce[33] = {};
    WINBIO_IDENTITY identity;
    std::memset(&identity, 0xCC, sizeof(identity));
    WINBIO_BIOMETRIC_SUBTYPE finger = 9;
    WINBIO_REJECT_DETAIL reject = 9;
    PUCHAR auth = nullptr;
    SIZE_T authSize = 0;
    // The refusal comes after the outputs have been set, unlike the one for a missing context:
    // auth points at the context's 32 bytes, the stale 0x55 is gone, and the identity, finger and
    // reject detail are cleared.
    EXPECT_EQ(engine->IdentifyFeatureSetAuthenticated(&pipeline, nonce, sizeof(nonce), &identity,
                                                      &finger, &reject, &auth, &authSize),
              E_INVALIDARG);
    EXPECT_TRUE(driver.RequestsOf(IOCTL_VENDOR_IDENTIFYAUTH).empty());
    EXPECT_EQ(auth, Context()->m_Authentication);
    EXPECT_EQ(authSize, 32u);
    EXPECT_EQ(Context()->m_Authentication[0], 0);
    EXPECT_EQ(identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_NULL));
    EXPECT_EQ(finger, 0);
    EXPECT_EQ(reject, 0u);

    // Exactly 32 bytes go to the chip unchanged; none is sent with 0 bytes of input.
    driver.Succeed(IOCTL_VENDOR_IDENTIFYAUTH, AuthAnswerBytes(11, 0, {}, {}));
    // The scripted status 11 ends in WINBIO_E_UNKNOWN_ID, a result that needs the chip's answer,
    // so it shows that a nonce of exactly 32 bytes passed the length test.
    EXPECT_EQ(engine->IdentifyFeatureSetAuthenticated(&pipeline, nonce, 32, &identity, &finger,
                                                      &reject, &auth, &authSize),
              WINBIO_E_UNKNOWN_ID);
    EXPECT_EQ(engine->IdentifyFeatureSetAuthenticated(&pipeline, nonce, 0, &identity, &finger,
                                                      &reject, &auth, &authSize),
              WINBIO_E_UNKNOWN_ID);
    const auto sent = driver.RequestsOf(IOCTL_VENDOR_IDENTIFYAUTH);
    // Two requests in the order of the calls: 32 bytes, then none. The 33-byte nonce never reached
    // the driver.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].input.size(), 32u);
    EXPECT_TRUE(sent[1].input.empty());
}

// A match answer cut short would read as status 0 over cleared bytes: a match
// with a zeroed identity. Each length short of the whole answer is a device
// failure, with no identity handed out.
TEST_F(MatchLogs, AnAnswerShortOfItsLayoutIsADeviceFailureNotAMatch) {
    ASSERT_EQ(Attach(), S_OK);
    const Bytes match = MatchAnswerBytes(0, kChipFinger, ChipSid());
    const Bytes auth = AuthAnswerBytes(0, kChipFinger, Counting(0x40), Counting(0x80));
    // No bytes at all, the status byte alone, and all but the last byte. The second is the telling
    // one, since a status of 0 with nothing behind it must not be read as a match.
    for (const size_t kept : {size_t{0}, size_t{1}, match.size() - 1}) {
        SCOPED_TRACE("identify, bytes " + std::to_string(kept));
        // The request itself succeeds and reports the smaller byte count, so that count is the
        // engine's only sign that the answer is incomplete.
        driver.Succeed(IOCTL_VENDOR_IDENTIFYFEATURE, Bytes(match.begin(), match.begin() + kept));
        WINBIO_IDENTITY identity;
        std::memset(&identity, 0xCC, sizeof(identity));
        WINBIO_BIOMETRIC_SUBTYPE finger = 0xCC;
        PUCHAR blob = nullptr;
        SIZE_T size = 0;
        WINBIO_REJECT_DETAIL reject = 0;
        EXPECT_EQ(engine->IdentifyFeatureSet(&pipeline, &identity, &finger, &blob, &size, &blob,
                                             &size, &reject),
                  WINBIO_E_DEVICE_FAILURE);
        EXPECT_NE(identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_SID));
    }
    // The same three lengths for the longer layout, where the last one is 65 of 66 bytes and lacks
    // only the final byte of the authentication value.
    for (const size_t kept : {size_t{0}, size_t{1}, auth.size() - 1}) {
        SCOPED_TRACE("authenticated identify, bytes " + std::to_string(kept));
        driver.Succeed(IOCTL_VENDOR_IDENTIFYAUTH, Bytes(auth.begin(), auth.begin() + kept));
        uint8_t nonce[32] = {};
        WINBIO_IDENTITY identity;
        std::memset(&identity, 0xCC, sizeof(identity));
        WINBIO_BIOMETRIC_SUBTYPE finger = 0xCC;
        PUCHAR authentication = nullptr;
        SIZE_T authenticationSize = 0;
        WINBIO_REJECT_DETAIL reject = 0;
        EXPECT_EQ(engine->IdentifyFeatureSetAuthenticated(&pipeline, nonce, sizeof(nonce),
                                                          &identity, &finger, &reject,
                                                          &authentication, &authenticationSize),
                  WINBIO_E_DEVICE_FAILURE);
        // The outputs point at the context's cleared value, never at the chip's.
        ASSERT_NE(authentication, nullptr);
        // Comparing vectors also checks the length, so authenticationSize must be 32 even though
        // the call failed.
        EXPECT_EQ(Bytes(authentication, authentication + authenticationSize), Bytes(32, 0));
        EXPECT_NE(identity.Type, static_cast<ULONG>(WINBIO_ID_TYPE_SECURE_ID));
    }
}

}  // namespace
}  // namespace enginetest
