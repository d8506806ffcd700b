// enroll, identify, verify: the capture cycle and the engine's operations.
#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "command_support.h"
#include "commands.h"
#include "finger_signature.h"
#include "host/database_sequences.h"
#include "host/enrollment.h"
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

// Runs after a successful capture and ends the session itself, so the caller returns its status
// directly.
int IdentifyAuthenticated(Session& session, Reporter& reporter) {
    std::array<uint8_t, 32> nonce;
    std::random_device random;
    for (uint8_t& byte : nonce) {
        // Keeps the low byte of each random number. A new nonce for each call ties the returned
        // value to this identification.
        byte = static_cast<uint8_t>(random());
    }
    const qorhost::AuthenticatedOutcome outcome = session.Unit().IdentifyAuthenticated(nonce);
    Fields fields = IdentityFields(outcome.identity, outcome.subFactor);
    fields["nonce"] = HexText(nonce.data(), nonce.size());
    fields["authentication"] =
        HexText(outcome.authentication.data(), outcome.authentication.size());
    int status = ExitStatusOf(outcome.result);
    // Other results, including success codes other than S_OK, skip the check and keep the status
    // ExitStatusOf gave them.
    if (outcome.result == S_OK) {
        const auto expected = session.Sensor().ExpectedAuthentication(
            nonce.data(), nonce.size(), StoredValue(outcome.identity));
        // The sizes are compared first, since std::equal walks the whole expected range and would
        // read past a shorter value.
        const bool authentic =
            outcome.authentication.size() == expected.size() &&
            std::equal(expected.begin(), expected.end(), outcome.authentication.begin());
        fields["authentic"] = authentic;
        fields["check"] = authentic ? "the value verifies against the device key"
                                    : "the value does NOT verify against the device key";
        // A mismatch turns the exit status into an error, although the result reported below is
        // still S_OK.
        status = authentic ? kExitSuccess : kExitError;
    }
    reporter.Result("identify", "IdentifyFeatureSetAuthenticated", outcome.result, fields);
    return FinishSession(session, reporter, status);
}

}  // namespace

int RunEnroll(const CommandOptions& options, Reporter& reporter) {
    WINBIO_IDENTITY user;
    // The option checks all come before StartSession, so an incomplete command line neither opens
    // nor creates a database.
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
    // With --authenticated the record is enrolled under the secure identity derived from the
    // account. The signature above still comes from the account itself, so the same finger is
    // presented in both modes.
    const WINBIO_IDENTITY identity = options.authenticated ? SecureIdentityOf(user) : user;
    qorhost::EnrollHooks hooks;
    // The hooks hold references to the session, the options and the signature, which stay alive
    // because Enroll runs inside this function. Only the capture numbered 1 is spoilt; the others
    // present the real finger.
    hooks.present = [&](unsigned capture) {
        if (options.badCapture && capture == 1) {
            session->Sensor().PresentBadCapture();
        } else {
            session->Sensor().Touch(signature);
        }
    };
    hooks.retry = [&](unsigned capture, HRESULT refused) {
        reporter.Result("enroll", "capture " + std::to_string(capture), refused,
                        {{"next", "the finger again"}});
    };
    hooks.progress = [&](unsigned accepted, unsigned remaining) {
        reporter.Progress(accepted, remaining);
    };
    // Room for every sample the chip asks for, and as many refused captures
    // again, so that a bad finger still ends.
    hooks.maximumCaptures =
        std::max(hooks.maximumCaptures, 2u * session->Sensor().Config().enrollCount + 16u);
    // For a sensor that asks for 13 samples, the capture limit passed here is at least 2 * 13 + 16
    // = 42; a larger default in the hooks is kept.
    const qorhost::EnrollOutcome outcome = qorhost::Enroll(
        session->Unit(), identity, subFactor, hooks, {},
        options.authenticated ? qorhost::EnrollKind::Authenticated : qorhost::EnrollKind::Plain);
    Fields fields = IdentityFields(identity, subFactor);
    fields["user"] = ShownIdentity(user);
    fields["samples"] = outcome.samples;
    if (outcome.nonce) {
        fields["nonce"] = HexText(outcome.nonce->data(), outcome.nonce->size());
    }
    // The earlier owner of the finger is shown only for a duplicate, as the fields describing it
    // have no meaning otherwise.
    if (outcome.duplicate) {
        fields["already enrolled as"] = ShownIdentity(outcome.duplicateOf);
        fields["already enrolled finger"] = FingerName(outcome.duplicateSubFactor);
    }
    reporter.Result("enroll", outcome.stage, outcome.result, fields);
    return FinishSession(*session, reporter, ExitStatusOf(outcome.result));
}

int RunIdentify(const CommandOptions& options, Reporter& reporter) {
    WINBIO_IDENTITY user;
    // `user` stays unset without --user, which is why a null pointer is passed on below instead of
    // its address.
    const bool haveUser = !options.user.empty();
    if (haveUser && !UserOf(options, reporter, &user)) {
        return kExitError;
    }
    uint32_t signature = 0;
    // A user without --finger gives sub-factor 0, which names no finger, so one of the signature
    // options is then needed.
    if (!PresentedFinger(options, reporter, haveUser ? &user : nullptr,
                         static_cast<WINBIO_BIOMETRIC_SUBTYPE>(options.finger), &signature)) {
        return kExitError;
    }
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::Open);
    if (!session) {
        return kExitError;
    }
    const qorhost::CaptureOutcome capture =
        CaptureFinger(*session, reporter, "identify", options, WINBIO_PURPOSE_IDENTIFY, signature);
    // CaptureFinger has reported the failure; the session is still finished, so its logs are
    // written and listed.
    if (FAILED(capture.result)) {
        return FinishSession(*session, reporter, ExitStatusOf(capture.result));
    }
    if (options.authenticated) {
        return IdentifyAuthenticated(*session, reporter);
    }
    const qorhost::IdentifyOutcome outcome = session->Unit().Identify();
    Fields fields = IdentityFields(outcome.identity, outcome.subFactor);
    if (outcome.rejectDetail != 0) {
        fields["reject detail"] = outcome.rejectDetail;
    }
    reporter.Result("identify", "IdentifyFeatureSet", outcome.result, fields);
    return FinishSession(*session, reporter, ExitStatusOf(outcome.result));
}

int RunVerify(const CommandOptions& options, Reporter& reporter) {
    WINBIO_IDENTITY user;
    if (!UserOf(options, reporter, &user)) {
        return kExitError;
    }
    // The lookup of a default finger needs the open database. From here on, every exit with a
    // session goes through FinishSession.
    std::unique_ptr<Session> session = StartSession(options, reporter, DatabaseUse::Open);
    if (!session) {
        return kExitError;
    }
    // Without --finger the user's first enrolled finger touches the sensor and
    // any of the account's fingers may match.
    auto presented = static_cast<WINBIO_BIOMETRIC_SUBTYPE>(options.finger);
    // Fixed before `presented` is changed: with --finger 3 both are 3, while without it `asked`
    // stays WINBIO_SUBTYPE_ANY whatever finger the lookup finds.
    const WINBIO_BIOMETRIC_SUBTYPE asked = options.finger == 0 ? WINBIO_SUBTYPE_ANY : presented;
    if (presented == 0) {
        std::vector<qorhost::StoredRecord> records;
        qorhost::ListRecords(session->Unit(), &records);
        // Finger 1 is the fallback when the list is empty or has no record of this user, so the
        // verification still runs.
        presented = 1;
        for (const qorhost::StoredRecord& record : records) {
            // Identities count as the same when their descriptions match; their raw bytes are not
            // compared.
            if (DescribeIdentity(record.identity) == DescribeIdentity(user)) {
                presented = record.subFactor;
                break;
            }
        }
    }
    uint32_t signature = 0;
    // This can fail only when no signature option is given and the finger is outside 1 to 10.
    if (!PresentedFinger(options, reporter, &user, presented, &signature)) {
        return FinishSession(*session, reporter, kExitError);
    }
    const qorhost::CaptureOutcome capture =
        CaptureFinger(*session, reporter, "verify", options, WINBIO_PURPOSE_VERIFY, signature);
    if (FAILED(capture.result)) {
        return FinishSession(*session, reporter, ExitStatusOf(capture.result));
    }
    // The engine gets `asked`, not the finger presented: without --finger the sensor may see
    // finger 7 while the request accepts any.
    const qorhost::VerifyOutcome outcome = session->Unit().Verify(user, asked);
    Fields fields = IdentityFields(user, asked);
    fields["match"] = outcome.match;
    reporter.Result("verify", "VerifyFeatureSet", outcome.result, fields);
    return FinishSession(*session, reporter, ExitStatusOf(outcome.result));
}

}  // namespace wbiohost
