#include "command_support.h"

#include <filesystem>

#include "finger_signature.h"
#include "identity_json.h"
#include "identity_parse.h"
#include "identity_text.h"
#include "log_retention.h"
#include "result_names.h"
#include "state_settings.h"

namespace wbiohost {

std::string FingerName(WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    static constexpr const char* kNames[] = {
        "right thumb",         "right index finger", "right middle finger", "right ring finger",
        "right little finger", "left thumb",         "left index finger",   "left middle finger",
        "left ring finger",    "left little finger"};
    // Sub-factors count from 1: 1 is kNames[0], the right thumb, and 10 is kNames[9]. Zero and
    // other unlisted values fall through to their number.
    if (subFactor >= 1 && subFactor <= 10) {
        return kNames[subFactor - 1];
    }
    if (subFactor == WINBIO_SUBTYPE_ANY) {
        return "any finger";
    }
    return "sub-factor " + std::to_string(subFactor);
}

// `user` holds a usable identity only when this returns true.
bool UserOf(const CommandOptions& options, Reporter& reporter, WINBIO_IDENTITY* user) {
    if (options.user.empty()) {
        reporter.Error("--user SID is required (an account SID such as S-1-5-21-1-2-3-1001)");
        return false;
    }
    std::string error;
    if (!ParseSid(options.user, user, &error)) {
        reporter.Error(error);
        return false;
    }
    return true;
}

bool FingerOf(const CommandOptions& options, Reporter& reporter,
              WINBIO_BIOMETRIC_SUBTYPE* subFactor) {
    // Zero means the option was not given. The cast below relies on the option's range of 1 to 10,
    // since the sub-factor is a narrower type.
    if (options.finger == 0) {
        reporter.Error("--finger N is required (1 right thumb ... 10 left little finger)");
        return false;
    }
    *subFactor = static_cast<WINBIO_BIOMETRIC_SUBTYPE>(options.finger);
    return true;
}

bool PresentedFinger(const CommandOptions& options, Reporter& reporter, const WINBIO_IDENTITY* user,
                     WINBIO_BIOMETRIC_SUBTYPE subFactor, uint32_t* signature) {
    // The first source that applies wins: an explicit signature overrides --unknown, and both
    // override the user's finger. A null `user` leaves only the first two.
    if (options.fingerSignature) {
        *signature = *options.fingerSignature;
    } else if (options.unknownFinger) {
        *signature = kUnknownFingerSignature;
    } else if (user != nullptr && subFactor >= 1 && subFactor <= 10) {
        *signature = FingerSignature(*user, subFactor);
    } else {
        reporter.Error(
            "which finger touches the sensor? Give --user SID --finger N, "
            "--finger-signature N or --unknown");
        return false;
    }
    return true;
}

bool CaptureFailed(const qorservice::CaptureOutcome& outcome) {
    return FAILED(outcome.result) && std::string(outcome.stage).rfind("SensorAdapter", 0) == 0;
}

int FinishSession(Session& session, Reporter& reporter, int status) {
    ReportRemovals(reporter, session.Reconciled());
    // Finish must come before the pruning: it returns the files this command wrote, and these make
    // up the spared set.
    const std::vector<std::string> written = session.Finish();
    reporter.Logs(written);
    std::set<std::string> spared;
    for (const std::string& file : written) {
        // Names without their folder are compared: "logs/a.log" is spared as "a.log".
        spared.insert(std::filesystem::path(file).filename().string());
    }
    KeepNewestLogs(session.Paths(), spared, reporter);
    return status;
}

size_t KeepNewestLogs(const SessionPaths& paths, const std::set<std::string>& spared,
                      Reporter& reporter) {
    // Logs kept outside the state folder are left alone.
    if (!LogsKeptInStateFolder(paths)) {
        return 0;
    }
    StateSettings settings;
    std::string error;
    // Without settings the number to keep is unknown, so nothing is removed. This is a note and
    // leaves the command's exit status as it was.
    if (!LoadStateSettings(paths.stateFolder, &settings, &error)) {
        reporter.Note("Old log files kept: " + error +
                      "; 'wbiohost log --keep N' writes a new one");
        return 0;
    }
    const PrunedLogs pruned = KeepNewestAdapterLogs(paths.logFolder, settings.logKeep, spared);
    for (const std::string& failure : pruned.failures) {
        reporter.Note("An old log file could not be removed: " + failure);
    }
    return pruned.removed;
}

std::unique_ptr<Session> StartSession(const CommandOptions& options, Reporter& reporter,
                                      DatabaseUse database) {
    std::string error;
    std::unique_ptr<Session> session = Session::Start(options, reporter, database, &error);
    // The error is already reported when the caller gets null.
    if (!session) {
        reporter.Error(error);
    }
    return session;
}

Fields ShownIdentity(const WINBIO_IDENTITY& identity) {
    return Shown(DescribeIdentity(identity), IdentityObject(identity));
}

Fields IdentityFields(const WINBIO_IDENTITY& identity, WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    Fields fields = {{"identity", ShownIdentity(identity)}};
    // Zero stands for no finger, as when nothing matched, and leaves both finger fields out.
    if (subFactor != 0) {
        fields["finger"] = subFactor;
        fields["finger name"] = FingerName(subFactor);
    }
    return fields;
}

}  // namespace wbiohost
