// Enrollment, identification and the duplicate check, driven by raw driver
// requests as the engine sends them.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "foundation/ioctl_codes.h"
#include "foundation/messages.h"
#include "sim/identity_kind.h"
#include "sim_test_support.h"

namespace {

using simtest::SimHarness;

// Builds the payload of a commit: the sub-factor in byte 0, then the 32 identity bytes, 33 in all.
// Plain and secure commits share this layout and differ only in the request code.
std::vector<uint8_t> CommitMessage(uint8_t subFactor, const qorsim::IdentityValue& identity) {
    std::vector<uint8_t> message(1 + identity.size());
    message[0] = subFactor;
    std::copy(identity.begin(), identity.end(), message.begin() + 1);
    return message;
}

// Begins an enrollment and feeds it `samples` accepted captures of `finger`.
void Enroll(SimHarness& h, DWORD begin, uint32_t finger, int samples) {
    // The authenticated start answers with a 32-byte nonce and the plain one with nothing, hence
    // the two output sizes below. The nonce is dropped here. A failed ASSERT leaves only this
    // helper and not the calling test, which then goes on without a proper enrollment.
    std::vector<uint8_t> nonce;
    ASSERT_TRUE(h.Request(begin, {}, begin == IOCTL_VENDOR_ENROLLBEGINAUTH ? 32 : 0, &nonce).ok);
    for (int i = 0; i < samples; ++i) {
        ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, finger), 0);
    }
}

TEST(Enrollment, PlainEnrollmentThenIdentification) {
    SimHarness h;
    const auto sid = simtest::AccountSid(1001);
    std::vector<uint8_t> out;

    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ISFULLTEMPLATERECORD, {}, 1, &out).ok);
    EXPECT_NE(out[0], 0);
    Enroll(h, IOCTL_VENDOR_ENROLLBEGIN, 7, 12);
    ASSERT_TRUE(h.sim.CurrentEnrollment());
    EXPECT_EQ(h.sim.CurrentEnrollment()->samples, 12u);
    EXPECT_FALSE(h.sim.CurrentEnrollment()->authenticated);

    // The answer has 34 bytes: a status, the sub-factor and the 32 identity bytes. Status 11 means
    // no match, since samples gathered so far do not count as a template before the commit.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_CHECKFORDUPLICATE, {0}, 34, &out).ok);
    EXPECT_EQ(out[0], 11);  // not enrolled yet
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ENROLLCOMMIT, CommitMessage(2, sid), 0).ok);
    EXPECT_FALSE(h.sim.CurrentEnrollment());

    // The commit names no slot; on an empty chip the template lands in slot 0.
    const auto slots = h.sim.Templates();
    ASSERT_TRUE(slots[0].inUse);
    EXPECT_EQ(slots[0].kind, 0);  // SID
    EXPECT_EQ(slots[0].subFactor, 2);
    EXPECT_EQ(slots[0].identity, sid);
    EXPECT_EQ(slots[0].hostUuid, h.sim.Config().hostUuid);
    EXPECT_EQ(slots[0].finger, 7u);

    // The same finger identifies as the enrolled SID...
    ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_IDENTIFY, 7), 0);
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_IDENTIFYFEATURE, {}, 34, &out).ok);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_TRUE(std::equal(sid.begin(), sid.end(), out.begin() + 2));
    // ... and is a duplicate for the next enrollment.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ENROLLBEGIN, {}, 0).ok);
    // No capture is made after the identification, so the check works on finger 7 as captured for
    // that.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_CHECKFORDUPLICATE, {0}, 34, &out).ok);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);

    // Another finger matches nothing.
    ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_IDENTIFY, 8), 0);
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_IDENTIFYFEATURE, {}, 34, &out).ok);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 0);
    // Without a match the whole 32-byte identity is zero, so nothing of an earlier answer is left
    // in it.
    EXPECT_EQ(std::count(out.begin() + 2, out.end(), 0), 32);
}

TEST(Enrollment, AuthenticatedIdentificationValueVerifies) {
    qorsim::SimConfig config;
    // The key runs from 0x40 upwards with no byte repeated, so using the bytes in a wrong order
    // would change the authentication value.
    for (size_t i = 0; i < config.deviceKey.size(); ++i) {
        config.deviceKey[i] = static_cast<uint8_t>(0x40 + i);
    }
    SimHarness h(config);
    qorsim::IdentityValue secureId;
    for (size_t i = 0; i < secureId.size(); ++i) {
        secureId[i] = static_cast<uint8_t>(0xF0 ^ i);
    }

    std::vector<uint8_t> first, second;
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ENROLLBEGINAUTH, {}, 32, &first).ok);
    // Beginning again without a commit is allowed and replaces the running enrollment: the nonce
    // compared below is the second one.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ENROLLBEGINAUTH, {}, 32, &second).ok);
    EXPECT_NE(first, second);  // a fresh nonce each time
    EXPECT_NE(first, std::vector<uint8_t>(32, 0xCD));
    ASSERT_TRUE(h.sim.CurrentEnrollment());
    EXPECT_TRUE(h.sim.CurrentEnrollment()->authenticated);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), h.sim.CurrentEnrollment()->nonce.begin()));

    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, 4), 0);
    }
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ENROLLCOMMITSECURE, CommitMessage(9, secureId), 0).ok);
    EXPECT_EQ(h.sim.Templates()[0].kind, 1);  // secure identifier

    ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_IDENTIFY, 4), 0);
    // The nonce is 17 bytes long, an odd size on purpose of the check: its full length must enter
    // the HMAC, with no padding or cutting to a round size.
    const std::vector<uint8_t> nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    std::vector<uint8_t> out;
    // 66 bytes come back: the status, the sub-factor, 32 identity bytes and, from offset 34, the
    // 32-byte authentication value.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_IDENTIFYAUTH, nonce, 66, &out).ok);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 9);
    EXPECT_TRUE(std::equal(secureId.begin(), secureId.end(), out.begin() + 2));

    // HMAC-SHA-256(device key, nonce || secure id), computed here on its own.
    std::vector<uint8_t> message = nonce;
    message.insert(message.end(), secureId.begin(), secureId.end());
    uint8_t mac[32];
    unsigned int macSize = 0;
    ASSERT_NE(HMAC(EVP_sha256(), config.deviceKey.data(), 32, message.data(), message.size(), mac,
                   &macSize),
              nullptr);
    ASSERT_EQ(macSize, 32u);
    EXPECT_TRUE(std::equal(mac, mac + 32, out.begin() + 34));
    // The simulator's own helper must agree with the same bytes, so that other tests can rely on
    // it without computing the HMAC themselves.
    const auto expected = h.sim.ExpectedAuthentication(nonce.data(), nonce.size(), secureId);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 34));

    // A finger that is not enrolled: no match, and no authentication value.
    ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_IDENTIFY, 5), 0);
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_IDENTIFYAUTH, nonce, 66, &out).ok);
    EXPECT_EQ(out[0], 11);
    // Everything after the status byte is zero: 66 less 1 leaves 65 bytes, covering sub-factor,
    // identity and authentication value.
    EXPECT_EQ(std::count(out.begin() + 1, out.end(), 0), 65);
}

// An identity value and the kind a plain commit must store for it: 0 for a SID, 2 for a GUID. Kind
// 1 comes from the secure commit and does not occur here.
struct IdentityKindCase {
    const char* name;
    qorsim::IdentityValue value;
    uint8_t kind;
};

// The bytes 1 to 16, with the rest zero. Read as a SID this is revision 1 with 2 sub-authorities,
// so its length is 8 + 4 * 2 = 16 bytes, exactly the part in use.
qorsim::IdentityValue Guid1To16() {
    qorsim::IdentityValue value{};
    for (uint8_t i = 0; i < 16; ++i) {
        value[i] = i + 1;
    }
    return value;
}

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const IdentityKindCase& c, std::ostream* out) {
    *out << c.name;
}

class CommitKindTest : public ::testing::TestWithParam<IdentityKindCase> {};

TEST_P(CommitKindTest, PlainCommitStoresTheKindOfItsValue) {
    // Checks the rule by itself first, then that a commit through the driver stores the same kind.
    EXPECT_EQ(qorsim::PlainCommitKind(GetParam().value), GetParam().kind);
    SimHarness h;
    Enroll(h, IOCTL_VENDOR_ENROLLBEGIN, 1, 1);
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ENROLLCOMMIT, CommitMessage(1, GetParam().value), 0).ok);
    EXPECT_EQ(h.sim.Templates()[0].kind, GetParam().kind);
}

// Takes the value by copy and returns it changed, so calls can be nested to alter several bytes.
qorsim::IdentityValue With(qorsim::IdentityValue value, size_t at, uint8_t byte) {
    value[at] = byte;
    return value;
}

// A SID takes 8 bytes plus 4 for each sub-authority. Six make 32 bytes and just fill the value,
// with the sixth starting at byte 28; seven would need 36 and cannot fit. Bytes after the computed
// length must be zero, which is why setting byte 16 turns the value from Guid1To16 into kind 2.
INSTANTIATE_TEST_SUITE_P(
    SidOrGuid, CommitKindTest,
    ::testing::Values(
        IdentityKindCase{"AccountSid", simtest::AccountSid(500), 0},
        IdentityKindCase{"WellKnownSid", simtest::Identity({1, 1, 0, 0, 0, 0, 0, 5, 18}), 0},
        IdentityKindCase{"SixSubAuthorities", With(With(simtest::AccountSid(1), 1, 6), 28, 7), 0},
        IdentityKindCase{"SevenSubAuthorities", With(simtest::AccountSid(1), 1, 7), 2},
        IdentityKindCase{"GarbageAfterTheSid", With(simtest::AccountSid(1), 30, 1), 2},
        IdentityKindCase{"RevisionTwo", With(simtest::AccountSid(1), 0, 2), 2},
        // The authority is 48 bits wide: S-1-256-..., S-1-(2^40)-...
        IdentityKindCase{"AuthorityAbove255", With(simtest::AccountSid(1), 6, 1), 0},
        IdentityKindCase{"WidestAuthority", With(simtest::AccountSid(1), 2, 0xFF), 0},
        // Ambiguous by structure: a host never commits such a GUID.
        IdentityKindCase{"GuidWithTheStructureOfASid", Guid1To16(), 0},
        IdentityKindCase{"GuidWithASidHeadAndMore", With(Guid1To16(), 16, 1), 2},
        IdentityKindCase{"Guid",
                         simtest::Identity({0x6B, 0x29, 0xFC, 0x40, 0xCA, 0x47, 0x10, 0x67, 0xB3,
                                            0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0x3A}),
                         2}),
    [](const auto& info) { return std::string(info.param.name); });

// Removes the obstacles one at a time with a single enrollment, so the order of the steps matters:
// each refusal must leave the enrollment usable for the next attempt.
TEST(Enrollment, CommitNeedsAnEnrollmentWithASampleAndAFreeSlot) {
    qorsim::SimConfig config;
    config.slotCount = 2;
    SimHarness h(config);
    const auto commit = CommitMessage(1, simtest::AccountSid(1));

    auto result = h.Request(IOCTL_VENDOR_ENROLLCOMMIT, commit, 0);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "no enrollment";
    // Zero samples only begins the enrollment, which separates the missing sample from the missing
    // enrollment above.
    Enroll(h, IOCTL_VENDOR_ENROLLBEGIN, 1, 0);
    result = h.Request(IOCTL_VENDOR_ENROLLCOMMIT, commit, 0);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "no sample";
    ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, 1), 0);
    result = h.Request(IOCTL_VENDOR_ENROLLCOMMIT, CommitMessage(0, simtest::AccountSid(1)), 0);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "sub-factor 0";
    EXPECT_TRUE(h.sim.CurrentEnrollment()) << "a refused commit keeps the enrollment";

    qorsim::TemplateSlot used;
    used.inUse = true;
    used.finger = 99;
    // Seeding fills both slots directly, without touching the enrollment in progress.
    h.sim.SeedTemplate(0, used);
    h.sim.SeedTemplate(1, used);
    result = h.Request(IOCTL_VENDOR_ENROLLCOMMIT, commit, 0);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << "full";

    // Frees slot 1 only. The commit refused for lack of space now succeeds without a new capture
    // and must take the freed slot, leaving finger 99 in slot 0.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_DELETERECORD, {1}, 0).ok);
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ENROLLCOMMIT, commit, 0).ok);
    EXPECT_TRUE(h.sim.Templates()[1].inUse);
    EXPECT_EQ(h.sim.Templates()[1].finger, 1u);
    EXPECT_EQ(h.sim.Templates()[0].finger, 99u);
}

TEST(Enrollment, AnotherFingerDoesNotMergeIntoTheEnrollment) {
    SimHarness h;
    Enroll(h, IOCTL_VENDOR_ENROLLBEGIN, 3, 2);
    // The foreign finger is rejected without ending the enrollment or adding to its count, so
    // finger 3 can continue from two samples to three.
    EXPECT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, 4), WINBIO_FP_MERGE_FAILURE);
    EXPECT_EQ(h.sim.CurrentEnrollment()->samples, 2u);
    EXPECT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, 3), 0);
    EXPECT_EQ(h.sim.CurrentEnrollment()->samples, 3u);
    EXPECT_EQ(h.sim.CurrentEnrollment()->finger, 3u);
}

TEST(Enrollment, OnlyAGoodCaptureIsAccepted) {
    SimHarness h;
    qorsim::TemplateSlot enrolled;
    enrolled.inUse = true;
    enrolled.subFactor = 1;
    enrolled.finger = 2;
    // Finger 2 is enrolled so that identification could succeed; the poor-quality answer further
    // down then cannot be put down to a missing template.
    h.sim.SeedTemplate(0, enrolled);
    std::vector<uint8_t> out;
    // Nothing captured yet.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ACCEPTSAMPLE, {WINBIO_PURPOSE_VERIFY}, 1, &out).ok);
    EXPECT_EQ(out[0], WINBIO_FP_POOR_QUALITY);
    // A bad capture after a good one: rejected, and the good one is forgotten.
    ASSERT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_VERIFY, 2), 0);
    h.Capture(WINBIO_PURPOSE_VERIFY, {qorsim::CaptureKind::Bad, 0});
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_ACCEPTSAMPLE, {WINBIO_PURPOSE_VERIFY}, 1, &out).ok);
    EXPECT_EQ(out[0], WINBIO_FP_POOR_QUALITY);
    // Had the good capture been kept, this would report a match with finger 2.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_IDENTIFYFEATURE, {}, 34, &out).ok);
    EXPECT_EQ(out[0], WINBIO_FP_POOR_QUALITY);
    // A purpose the chip does not know is refused.
    const auto refused = h.Request(IOCTL_VENDOR_ACCEPTSAMPLE, {3}, 1, &out);
    // An unknown purpose fails the request itself, whereas a rejected sample is a successful
    // request with the verdict in its output byte.
    EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Enrollment, DeletionBySlotAndOfAll) {
    SimHarness h;
    qorsim::TemplateSlot used;
    used.inUse = true;
    for (size_t i = 0; i < 4; ++i) {
        h.sim.SeedTemplate(i, used);
    }
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_DELETERECORD, {2}, 0).ok);
    EXPECT_FALSE(h.sim.Templates()[2].inUse);
    EXPECT_TRUE(h.sim.Templates()[3].inUse);
    // Slot 10 lies beyond the default chip. The request reports this as an error, while
    // SeedTemplate throws for the same number at the end.
    EXPECT_EQ(h.Request(IOCTL_VENDOR_DELETERECORD, {10}, 0).error,
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // 0xFF stands for all templates and is not checked as a slot number, so it succeeds where 10
    // was refused.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_DELETERECORD, {0xFF}, 0).ok);
    for (const auto& slot : h.sim.Templates()) {
        EXPECT_FALSE(slot.inUse);
    }
    EXPECT_THROW(h.sim.SeedTemplate(10, used), std::out_of_range);
}

TEST(Enrollment, OverriddenStatusReplacesTheNextVerdictOnly) {
    SimHarness h;
    Enroll(h, IOCTL_VENDOR_ENROLLBEGIN, 6, 0);
    // The finger is the right one and the capture is good, so the rejection can only come from the
    // forced status.
    h.sim.OverrideNextStatus(IOCTL_VENDOR_ACCEPTSAMPLE, kChipStatusSkewed);
    EXPECT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, 6), kChipStatusSkewed);
    EXPECT_EQ(h.sim.CurrentEnrollment()->samples, 0u);  // a rejected sample does not count
    EXPECT_EQ(h.CaptureAndAccept(WINBIO_PURPOSE_ENROLL, 6), 0);
    EXPECT_EQ(h.sim.CurrentEnrollment()->samples, 1u);

    ASSERT_TRUE(
        h.Request(IOCTL_VENDOR_ENROLLCOMMIT, CommitMessage(3, simtest::AccountSid(7)), 0).ok);
    h.sim.OverrideNextStatus(IOCTL_VENDOR_IDENTIFYFEATURE, 13);
    std::vector<uint8_t> out;
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_IDENTIFYFEATURE, {}, 34, &out).ok);
    EXPECT_EQ(out[0], 13);
    EXPECT_EQ(out[1], 0);  // no match reported with a forced status
    // The same request without a new capture now matches, so the forced answer used up neither the
    // capture nor the template.
    ASSERT_TRUE(h.Request(IOCTL_VENDOR_IDENTIFYFEATURE, {}, 34, &out).ok);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 3);
    // The version request does not accept a forced status, and the attempt throws at once instead
    // of being ignored.
    EXPECT_THROW(h.sim.OverrideNextStatus(IOCTL_VENDOR_GETVERSION, 0), std::invalid_argument);
}

}  // namespace
