#include "sweep_flows.h"

#include <functional>
#include <string>
#include <vector>

#include "deletion_outcomes.h"
#include "foundation/ioctl_codes.h"
#include "host/control_requests.h"
#include "service_enrollment.h"
#include "sim/firmware_image.h"

namespace driversweep {

namespace {

FlowRun Match(Flow flow, SweepBench& bench) {
    bench.Sim().Touch(kEnrolledFinger);
    if (flow == Flow::CaptureIdentify) {
        const qorservice::IdentifyOutcome identified = bench.Unit().Identify();
        return {Ended(identified.stage, identified.result)};
    }
    const qorservice::VerifyOutcome verified =
        bench.Unit().Verify(EnrolledIdentity(), kEnrolledSubFactor);
    if (SUCCEEDED(verified.result) && !verified.match) {
        return {{"EngineAdapterVerifyFeatureSet without a match", verified.result}};
    }
    return {Ended(verified.stage, verified.result)};
}

FlowRun Enrollment(Flow flow, SweepBench& bench) {
    const bool authenticated = flow == Flow::AuthenticatedEnrollment;
    const testsupport::EnrollResult enrolled = testsupport::EnrollOnUnit(
        bench.Unit(), authenticated ? SecureIdentity(0x40) : AccountSid(0xB2), kNewSubFactor,
        authenticated ? qorservice::EnrollKind::Authenticated : qorservice::EnrollKind::Plain,
        {0xCA, 0xFE}, [&bench] { bench.Sim().Touch(kNewFinger); });
    return {Ended(enrolled.stage.c_str(), enrolled.result)};
}

// The privileged requests a client sends, in turn, until one fails.
FlowRun ControlUnits(SweepBench& bench) {
    const qorhost::PrivilegedChannel unit = bench.Unit().Privileged();
    const std::vector<std::pair<DWORD, std::function<qorhost::ControlOutcome()>>> requests = {
        {IOCTL_VENDOR_GETVERSION, [&] { return qorhost::QueryVersion(unit, nullptr); }},
        {IOCTL_VENDOR_INFORMNSENSORIMAGESIZE,
         [&] {
             return qorhost::InformImageSize(unit, {160, 0, 160, 0}, 4);
         }},
        {IOCTL_VENDOR_NOTIFYCONNECTENROLLPIPE,
         [&] { return qorhost::NotifyEnrollPipe(unit, true); }},
        {IOCTL_VENDOR_GETIDENTIFYTIME, [&] { return qorhost::QueryIdentifyTime(unit, nullptr); }},
        {IOCTL_VENDOR_GETVERIFYTIME, [&] { return qorhost::QueryVerifyTime(unit, nullptr); }},
        {IOCTL_VENDOR_DOWNLOADFW,
         [&] {
             return qorhost::DownloadFirmware(unit, qorsim::BuildFirmwareImage({1, 2, 3, 4, 5}));
         }},
    };
    for (const auto& [code, send] : requests) {
        const qorhost::ControlOutcome sent = send();
        if (FAILED(sent.result)) {
            return {{std::string(sent.slot) + " " + RequestName(code), sent.result},
                    sent.operationStatus};
        }
    }
    return {};
}

}  // namespace

bool StartsAttached(Flow flow) {
    return flow != Flow::Attach;
}

FlowRun RunFlow(Flow flow, SweepBench& bench) {
    switch (flow) {
        case Flow::Attach:
            return {bench.Start()};
        case Flow::CaptureIdentify:
        case Flow::CaptureVerify:
            return Match(flow, bench);
        case Flow::PlainEnrollment:
        case Flow::AuthenticatedEnrollment:
            return Enrollment(flow, bench);
        case Flow::ControlUnits:
            return ControlUnits(bench);
        case Flow::Deletion:
        case Flow::DeleteEverything:
            return {RunDeletion(flow, bench)};
    }
    // Reached only by a value outside the cases above; the failure code keeps it from passing as a
    // finished flow.
    return {{"unknown flow", E_UNEXPECTED}};
}

}  // namespace driversweep
