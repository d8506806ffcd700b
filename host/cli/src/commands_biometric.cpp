// enroll, identify, verify: the client operations of the service model.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <random>

#include "command_support.h"
#include "commands.h"
#include "finger_signature.h"
#include "identity_text.h"

namespace wbiohost {

namespace {

// The 32 bytes the chip keeps for an identity it returns.
qorsim::IdentityValue StoredValue(const WINBIO_IDENTITY& identity) {
    // Starts from zeros, so a 28-byte SID is followed by four zero bytes. An identity that is
    // neither a secure id nor a SID gives 32 zeros.
    qorsim::IdentityValue value = {};
    if (identity.Type == WINBIO_ID_TYPE_SECURE_ID) {
        std::memcpy(value.data(), identity.Value.SecureId, value.size());
    } else if (identity.Type == WINBIO_ID_TYPE_SID) {
        // The SID field can hold more than the 32 bytes of the value, so the copy is capped.
        const size_t size = std::min<size_t>(identity.Value.AccountSid.Size, value.size());
        std::memcpy(value.data(), identity.Value.AccountSid.Data, size);
    }
    return value;
}

int IdentifyAuthenticated(Session& session, Reporter& reporter, const CommandOptions& options,
                          uint32_t signature) {
    std::array<uint8_t, 32> nonce;
    std::random_device random;
    for (uint8_t& byte : nonce) {
        byte = static_cast<uint8_t>(random());
    }
    const qorservice::AuthenticatedOutcome outcome =
        WithFinger(session, reporter, "identify", options, signature,
                   [&] { return session.Service().IdentifyAuthenticated(nonce); });
    if (CaptureFailed(outcome)) {
        return FinishSession(session, reporter, ExitStatusOf(outcome.result));
    }
    Fields fields = IdentityFields(outcome.identity, outcome.subFactor);
    fields["nonce"] = HexText(nonce.data(), nonce.size());
    fields["authentication"] =
        HexText(outcome.authentication.data(), outcome.authentication.size());
    int status = ExitStatusOf(outcome.result);
    if (outcome.result == S_OK) {
        const auto expected = session.Sensor().ExpectedAuthentication(
            nonce.data(), nonce.size(), StoredValue(outcome.identity));
        const bool authentic =
            outcome.authentication.size() == expected.size() &&
            std::equal(expected.begin(), expected.end(), outcome.authentication.begin());
        fields["authentic"] = authentic;
        fields["check"] = authentic ? "the value verifies against the device key"
                                    : "the value does NOT verify against the device key";
        status = authentic ? kExitSuccess : kExitError;
    }
    reporter.Result("identify", "IdentifyFeatureSetAuthenticated", outcome.result, fields);
    return FinishSession(session, reporter, status);
}

struct Enrolled {
    qorservice::EnrollCommitOutcome commit;
    unsigned samples = 0;
    std::optional<std::array<uint8_t, 32>> nonce;
};

// The service's enrollment: begin, one capture per sample (a refused one is
// reported and the finger asked for again; with --bad-capture the first is a
// smudged finger), then the commit. A refused commit is discarded.
Enrolled EnrollFinger(Session& session, Reporter& reporter, const CommandOptions& options,
                      const WINBIO_IDENTITY& identity, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                      uint32_t signature) {
    qorservice::ServiceUnit& service = session.Service();
    Enrolled enrolled;
    const qorservice::EnrollBeginOutcome begun =
        service.EnrollBegin(identity, subFactor,
                            options.authenticated ? qorservice::EnrollKind::Authenticated
                                                  : qorservice::EnrollKind::Plain);
    enrolled.nonce = begun.nonce;
    enrolled.commit.stage = begun.stage;
    enrolled.commit.result = begun.result;
    if (FAILED(begun.result)) {
        return enrolled;
    }
    const unsigned needed = session.Sensor().Config().enrollCount - 1u;
    // Room for every sample the chip asks for, and as many refused captures
    // again, so that a bad finger still ends.
    const unsigned maximumCaptures = 2u * session.Sensor().Config().enrollCount + 16u;
    for (unsigned capture = 1; capture <= maximumCaptures; ++capture) {
        if (options.badCapture && capture == 1) {
            session.Sensor().PresentBadCapture();
        } else {
            session.Sensor().Touch(signature);
        }
        const qorservice::EnrollCaptureOutcome sample = service.EnrollCapture();
        if (sample.result == WINBIO_E_BAD_CAPTURE) {
            reporter.Result("enroll", "capture " + std::to_string(capture), sample.result,
                            {{"next", "the finger again"}});
            continue;
        }
        if (FAILED(sample.result)) {
            enrolled.commit.stage = sample.stage;
            enrolled.commit.result = sample.result;
            return enrolled;
        }
        ++enrolled.samples;
        reporter.Progress(enrolled.samples, sample.result == S_OK || needed <= enrolled.samples
                                                ? 0
                                                : needed - enrolled.samples);
        if (sample.result == S_OK) {
            enrolled.commit = service.EnrollCommit();
            if (enrolled.commit.enrollmentOpen) {
                service.EnrollDiscard();
            }
            return enrolled;
        }
    }
    service.EnrollDiscard();
    enrolled.commit.stage = "enrollment";
    enrolled.commit.result = WINBIO_E_BAD_CAPTURE;
    return enrolled;
}

// Whether the database holds a record of `user`'s secure identity, for
// `finger` (0: any finger).
bool EnrolledWithSecureIdentity(Session& session, const WINBIO_IDENTITY& user, unsigned finger) {
    const std::string secure = DescribeIdentity(SecureIdentityOf(user));
    for (const qorservice::StoredRecord& record : session.Service().ListRecords().records) {
        if (DescribeIdentity(record.identity) == secure &&
            (finger == 0 || record.subFactor == finger)) {
            return true;
        }
    }
    return false;
}

}  // namespace

int RunEnroll(const CommandOptions& options, Reporter& reporter) {
    WINBIO_IDENTITY user;
    if (!UserOf(options, reporter, &user)) {
        return kExitError;
    }
    WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
    if (!FingerOf(options, reporter, &subFactor)) {
        return kExitError;
    }
    uint32_t signature = 0;
    if (!PresentedFinger(options, reporter, &user, subFactor, &signature)) {
        return kExitError;
    }
    std::unique_ptr<Session> session =
        StartSession(options, reporter, DatabaseUse::OpenOrCreateFirst);
    if (!session) {
        return kExitError;
    }
    const WINBIO_IDENTITY identity = options.authenticated ? SecureIdentityOf(user) : user;
    const Enrolled enrolled =
        EnrollFinger(*session, reporter, options, identity, subFactor, signature);
    Fields fields = IdentityFields(identity, subFactor);
    fields["user"] = ShownIdentity(user);
    fields["samples"] = enrolled.samples;
    if (enrolled.nonce) {
        fields["nonce"] = HexText(enrolled.nonce->data(), enrolled.nonce->size());
    }
    const qorservice::EnrollCommitOutcome& outcome = enrolled.commit;
    if (outcome.result == WINBIO_E_DUPLICATE_ENROLLMENT ||
        (SUCCEEDED(outcome.result) && !outcome.isNewTemplate)) {
        fields["already enrolled as"] = ShownIdentity(outcome.duplicateOf);
        fields["already enrolled finger"] = FingerName(outcome.duplicateSubFactor);
    }
    if (SUCCEEDED(outcome.result) && !outcome.isNewTemplate) {
        fields["new template"] = false;  // already enrolled for this account
    }
    reporter.Result("enroll", outcome.stage, outcome.result, fields);
    return FinishSession(*session, reporter, ExitStatusOf(outcome.result));
}

int RunIdentify(const CommandOptions& options, Reporter& reporter) {
    WINBIO_IDENTITY user;
    const bool haveUser = !options.user.empty();
    if (haveUser && !UserOf(options, reporter, &user)) {
        return kExitError;
    }
    uint32_t signature = 0;
    if (!PresentedFinger(options, reporter, haveUser ? &user : nullptr,
                         static_cast<WINBIO_BIOMETRIC_SUBTYPE>(options.finger), &signature)) {
        return kExitError;
    }
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::Open);
    if (!session) {
        return kExitError;
    }
    if (options.authenticated) {
        return IdentifyAuthenticated(*session, reporter, options, signature);
    }
    const qorservice::IdentifyOutcome outcome =
        WithFinger(*session, reporter, "identify", options, signature,
                   [&] { return session->Service().Identify(); });
    if (CaptureFailed(outcome)) {
        return FinishSession(*session, reporter, ExitStatusOf(outcome.result));
    }
    Fields fields = IdentityFields(outcome.identity, outcome.subFactor);
    if (outcome.rejectDetail != 0) {
        fields["reject detail"] = outcome.rejectDetail;
    }
    if (outcome.result == WINBIO_E_UNKNOWN_ID && haveUser &&
        EnrolledWithSecureIdentity(*session, user, options.finger)) {
        // Plain identification never returns a secure identity: the finger is
        // enrolled, and only the authenticated form names it.
        fields[kMeaningField] =
            "the finger is enrolled with a secure identity (an authenticated enrollment), which "
            "plain identification does not return; 'identify --authenticated' identifies it";
    }
    reporter.Result("identify", "IdentifyFeatureSet", outcome.result, fields);
    return FinishSession(*session, reporter, ExitStatusOf(outcome.result));
}

int RunVerify(const CommandOptions& options, Reporter& reporter) {
    WINBIO_IDENTITY user;
    if (!UserOf(options, reporter, &user)) {
        return kExitError;
    }
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::Open);
    if (!session) {
        return kExitError;
    }
    // Without --finger the user's first enrolled finger touches the sensor and
    // any of the account's fingers may match.
    auto presented = static_cast<WINBIO_BIOMETRIC_SUBTYPE>(options.finger);
    const WINBIO_BIOMETRIC_SUBTYPE asked = options.finger == 0 ? WINBIO_SUBTYPE_ANY : presented;
    if (presented == 0) {
        const qorservice::RecordsOutcome listed = session->Service().ListRecords();
        presented = 1;
        for (const qorservice::StoredRecord& record : listed.records) {
            if (DescribeIdentity(record.identity) == DescribeIdentity(user)) {
                presented = record.subFactor;
                break;
            }
        }
    }
    uint32_t signature = 0;
    if (!PresentedFinger(options, reporter, &user, presented, &signature)) {
        return FinishSession(*session, reporter, kExitError);
    }
    const qorservice::VerifyOutcome outcome =
        WithFinger(*session, reporter, "verify", options, signature,
                   [&] { return session->Service().Verify(user, asked); });
    if (CaptureFailed(outcome)) {
        return FinishSession(*session, reporter, ExitStatusOf(outcome.result));
    }
    Fields fields = IdentityFields(user, asked);
    fields["match"] = outcome.match;
    reporter.Result("verify", "VerifyFeatureSet", outcome.result, fields);
    return FinishSession(*session, reporter, ExitStatusOf(outcome.result));
}

}  // namespace wbiohost
