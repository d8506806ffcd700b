// The match slots refuse a missing pointer, each one in turn, before anything
// else: E_POINTER, no request to the chip, and every output the caller handed
// over left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Calls the three match slots with one pointer missing at a time and checks that nothing happened.
// Outputs start out filled with marker values; a wrapper per slot passes their addresses through a
// helper that turns the chosen one into null, and a table lists which pointers a slot takes. The
// single test walks that table on one attached pipeline, with fresh outputs and an empty request
// list for each call, so a failure belongs to the pointer named in the trace.
constexpr UCHAR kDirty = 0xA5;
constexpr SIZE_T kDirtySize = 0xA5A5A5A5u;
// A real address for the pointer outputs to start from. It differs from null, so a slot that
// clears its outputs before checking its arguments is caught.
UCHAR g_elsewhere[1];

// Every output a match slot writes, preset to values none of them writes.
struct MatchOutputs {
    // Fills the identity as raw bytes, padding included, because Untouched compares it with
    // memcmp. The nonce is an input, so it gets ordinary content and is left out of that
    // comparison.
    MatchOutputs() {
        std::memset(&identity, kDirty, sizeof(identity));
        std::memset(nonce, 0x11, sizeof(nonce));
    }
    WINBIO_IDENTITY identity;
    WINBIO_BIOMETRIC_SUBTYPE subFactor = kDirty;
    BOOLEAN match = kDirty;
    PUCHAR payload = g_elsewhere;
    SIZE_T payloadSize = kDirtySize;
    PUCHAR hash = g_elsewhere;
    SIZE_T hashSize = kDirtySize;
    WINBIO_REJECT_DETAIL reject = kDirty;
    PUCHAR authentication = g_elsewhere;
    SIZE_T authenticationSize = kDirtySize;
    UCHAR nonce[32];

    bool Untouched() const {
        WINBIO_IDENTITY dirty;
        std::memset(&dirty, kDirty, sizeof(dirty));
        return std::memcmp(&identity, &dirty, sizeof(dirty)) == 0 && subFactor == kDirty &&
               match == kDirty && payload == g_elsewhere && payloadSize == kDirtySize &&
               hash == g_elsewhere && hashSize == kDirtySize && reject == kDirty &&
               authentication == g_elsewhere && authenticationSize == kDirtySize;
    }
};

// Which pointer a case leaves out.
enum class Missing {
    // The trace prints the enumerator as a number, so the order matters when reading a failure:
    // "pointer 4" is Payload. Inserting an entry shifts the numbers after it.
    Pipeline,
    Identity,
    SubFactor,
    Match,
    Payload,
    PayloadSize,
    Hash,
    HashSize,
    Reject,
    Nonce,
    Authentication,
    AuthenticationSize
};

// Returns null for the one argument whose own tag equals the chosen one and the real pointer for
// the others, so a call has a single null and E_POINTER can be put down to it.
template <typename T>
T* Unless(Missing missing, Missing self, T* pointer) {
    return missing == self ? nullptr : pointer;
}

using MatchCall = std::function<HRESULT(const WINBIO_ENGINE_INTERFACE&, PWINBIO_PIPELINE,
                                        MatchOutputs&, Missing)>;

HRESULT CallVerify(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, MatchOutputs& o,
                   Missing m) {
    // Verify takes the identity as an input, so it gets a local one; the identity in the outputs
    // is not passed and stays as preset.
    WINBIO_IDENTITY wanted = SidIdentity(28);
    return e.VerifyFeatureSet(
        Unless(m, Missing::Pipeline, p), Unless(m, Missing::Identity, &wanted), 2,
        Unless(m, Missing::Match, &o.match), Unless(m, Missing::Payload, &o.payload),
        Unless(m, Missing::PayloadSize, &o.payloadSize), Unless(m, Missing::Hash, &o.hash),
        Unless(m, Missing::HashSize, &o.hashSize), Unless(m, Missing::Reject, &o.reject));
}

HRESULT CallIdentify(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p, MatchOutputs& o,
                     Missing m) {
    return e.IdentifyFeatureSet(
        Unless(m, Missing::Pipeline, p), Unless(m, Missing::Identity, &o.identity),
        Unless(m, Missing::SubFactor, &o.subFactor), Unless(m, Missing::Payload, &o.payload),
        Unless(m, Missing::PayloadSize, &o.payloadSize), Unless(m, Missing::Hash, &o.hash),
        Unless(m, Missing::HashSize, &o.hashSize), Unless(m, Missing::Reject, &o.reject));
}

HRESULT CallIdentifyAuthenticated(const WINBIO_ENGINE_INTERFACE& e, PWINBIO_PIPELINE p,
                                  MatchOutputs& o, Missing m) {
    // The nonce size stays 32 even when the nonce itself is null, so the refusal has to come from
    // the pointer and not from a zero length.
    return e.IdentifyFeatureSetAuthenticated(
        Unless(m, Missing::Pipeline, p), Unless(m, Missing::Nonce, o.nonce), sizeof(o.nonce),
        Unless(m, Missing::Identity, &o.identity), Unless(m, Missing::SubFactor, &o.subFactor),
        Unless(m, Missing::Reject, &o.reject),
        Unless(m, Missing::Authentication, &o.authentication),
        Unless(m, Missing::AuthenticationSize, &o.authenticationSize));
}

struct SlotPointers {
    const char* slot;
    MatchCall call;
    // List only pointers that the slot's wrapper passes through Unless. For example, Match under
    // IdentifyFeatureSet would leave the call complete, and E_POINTER would not be expected.
    std::vector<Missing> pointers;
};

class MatchPointers : public EngineFixture {};

TEST_F(MatchPointers, EachMissingPointerIsRefusedWithNothingSentOrWritten) {
    ASSERT_EQ(Attach(), S_OK);
    // The chip is scripted although it should not be reached: a slot that missed a null would then
    // have answers to work with, and the request or the write would show.
    ScriptHealthyChip();
    using M = Missing;
    const SlotPointers slots[] = {
        {"VerifyFeatureSet",
         CallVerify,
         {M::Pipeline, M::Identity, M::Match, M::Payload, M::PayloadSize, M::Hash, M::HashSize,
          M::Reject}},
        {"IdentifyFeatureSet",
         CallIdentify,
         {M::Pipeline, M::Identity, M::SubFactor, M::Payload, M::PayloadSize, M::Hash, M::HashSize,
          M::Reject}},
        {"IdentifyFeatureSetAuthenticated",
         CallIdentifyAuthenticated,
         {M::Pipeline, M::Nonce, M::Identity, M::SubFactor, M::Reject, M::Authentication,
          M::AuthenticationSize}},
    };
    for (const SlotPointers& slot : slots) {
        for (const Missing missing : slot.pointers) {
            SCOPED_TRACE(::testing::Message()
                         << slot.slot << ", pointer " << static_cast<int>(missing));
            // Also drops the request that Attach sent, which would otherwise fail the first case.
            driver.ClearRequests();
            MatchOutputs outputs;
            EXPECT_EQ(slot.call(*engine, &pipeline, outputs, missing), E_POINTER);
            EXPECT_TRUE(outputs.Untouched());
            EXPECT_TRUE(driver.Requests().empty());
        }
    }
}

}  // namespace
}  // namespace enginetest
