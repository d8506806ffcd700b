// What several commands share: the user and finger of the options, the finger
// presented to the sensor, captures with a bad one retried, and the end of a
// session (its log files, its exit status).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "command_options.h"
#include "reporter.h"
#include "session.h"
#include "wbf.h"

namespace wbiohost {

// "right index finger" for sub-factors 1 to 10, "any finger" for 0xFF.
std::string FingerName(WINBIO_BIOMETRIC_SUBTYPE subFactor);

// The account of --user; false (reported) when it is missing or not a SID.
bool UserOf(const CommandOptions& options, Reporter& reporter, WINBIO_IDENTITY* user);

// The sub-factor of --finger; false (reported) when it is missing.
bool FingerOf(const CommandOptions& options, Reporter& reporter,
              WINBIO_BIOMETRIC_SUBTYPE* subFactor);

// The signature presented: --finger-signature, --unknown, or the one of `user`
// and `subFactor`. False (reported) when none of them says which finger.
bool PresentedFinger(const CommandOptions& options, Reporter& reporter, const WINBIO_IDENTITY* user,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t* signature);

// True when the operation ended in the capture cycle, before the engine.
bool CaptureFailed(const qorservice::CaptureOutcome& outcome);

// Presents the finger and runs `operation`, a client operation that captures
// it (identify, verify); with --bad-capture a smudged finger comes first, the
// operation's refusal is reported, and the finger is presented again. A
// capture that fails is reported too; the caller reports the rest.
template <typename Operation>
auto WithFinger(Session& session, Reporter& reporter, const std::string& command,
                const CommandOptions& options, uint32_t signature, Operation operation) {
    if (options.badCapture) {
        session.Sensor().PresentBadCapture();
        const auto bad = operation();
        reporter.Result(command, std::string("capture (") + bad.stage + ")", bad.result,
                        {{"presented", "a smudged finger"}, {"next", "the finger again"}});
    }
    session.Sensor().Touch(signature);
    auto outcome = operation();
    if (CaptureFailed(outcome)) {
        reporter.Result(command, std::string("capture (") + outcome.stage + ")", outcome.result,
                        {{"reject detail", outcome.rejectDetail}});
    }
    return outcome;
}

// Reports what the database's open reconciled and the log files the session
// wrote, keeps the newest log files (KeepNewestLogs), and returns `status`.
int FinishSession(Session& session, Reporter& reporter, int status);

// Removes the adapters' log files beyond the state folder's setting, never one
// in `spared` (the command's own); says what stood in the way, if anything.
// Returns how many files went.
size_t KeepNewestLogs(const SessionPaths& paths, const std::set<std::string>& spared,
                      Reporter& reporter);

// A session for a command, or an error reported (null).
std::unique_ptr<Session> StartSession(const CommandOptions& options, Reporter& reporter,
                                      DatabaseUse database);

// An identity as a field: its text for a person, an object for a script.
Fields ShownIdentity(const WINBIO_IDENTITY& identity);

// The identity and the finger, for results.
Fields IdentityFields(const WINBIO_IDENTITY& identity, WINBIO_BIOMETRIC_SUBTYPE subFactor);

}  // namespace wbiohost
