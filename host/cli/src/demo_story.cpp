#include "demo_story.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "biometric_unit.h"
#include "database_sequences.h"
#include "host/loaded_adapters.h"
#include "identity_text.h"
#include "result_names.h"
#include "sim/simulated_sensor.h"

namespace wbiohost {

namespace {

// Finger signatures the simulated chip compares.
constexpr uint32_t kAliceFinger = 101;
constexpr uint32_t kBobFinger = 202;
constexpr uint32_t kStrangerFinger = 909;
constexpr WINBIO_BIOMETRIC_SUBTYPE kRightIndex = 2;
constexpr WINBIO_BIOMETRIC_SUBTYPE kLeftIndex = 7;

// S-1-5-21-1004336348-1177238915-682003330-1001: 28 bytes.
constexpr std::array<uint8_t, 28> kAliceSid = {
    0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x15, 0x00, 0x00, 0x00, 0xdc, 0xf4,
    0xdc, 0x3b, 0x83, 0x3d, 0x2b, 0x46, 0x82, 0x8b, 0xa6, 0x28, 0xe9, 0x03, 0x00, 0x00};

qorsim::IdentityValue AliceValue() {
    qorsim::IdentityValue value = {};
    std::copy(kAliceSid.begin(), kAliceSid.end(), value.begin());
    return value;
}

qorsim::IdentityValue BobSecureId() {
    qorsim::IdentityValue value;
    for (size_t i = 0; i < value.size(); ++i) {
        value[i] = static_cast<uint8_t>(0xB0 + 7 * i);
    }
    return value;
}

WINBIO_IDENTITY AliceIdentity() {
    WINBIO_IDENTITY identity;
    std::memset(&identity, 0, sizeof(identity));
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = kAliceSid.size();
    std::memcpy(identity.Value.AccountSid.Data, kAliceSid.data(), kAliceSid.size());
    return identity;
}

// The templates seeded on the chip were enrolled on another computer: the chip
// keeps each template's host, and this host's database never touches them.
constexpr qorsim::HostUuid kOtherHost = {0x0A, 0x7E, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
                                         0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
constexpr uint32_t kCarolFinger = 303;
constexpr WINBIO_BIOMETRIC_SUBTYPE kRightThumb = 1;
constexpr uint8_t kDemoEnrollCount = 5;

// S-1-5-21-1004336348-1177238915-682003330-1002: Carol, who enrolls in the story.
WINBIO_IDENTITY CarolIdentity() {
    WINBIO_IDENTITY identity = AliceIdentity();
    identity.Value.AccountSid.Data[24] = 0xea;
    return identity;
}

bool SameIdentity(const WINBIO_IDENTITY& a, const WINBIO_IDENTITY& b) {
    return a.Type == b.Type && a.Type == WINBIO_ID_TYPE_SID &&
           a.Value.AccountSid.Size == b.Value.AccountSid.Size &&
           std::memcmp(a.Value.AccountSid.Data, b.Value.AccountSid.Data, a.Value.AccountSid.Size) ==
               0;
}

qorsim::SimConfig DemoChip() {
    qorsim::SimConfig config;
    config.hostUuidFlag = true;
    config.enrollCount = kDemoEnrollCount;
    for (size_t i = 0; i < config.deviceKey.size(); ++i) {
        config.deviceKey[i] = static_cast<uint8_t>(0x5A ^ (13 * i));
    }
    return config;
}

void SeedChip(qorsim::SimulatedSensor& sim, DemoReport& report) {
    qorsim::TemplateSlot alice;
    alice.inUse = true;
    alice.kind = 0;  // SID
    alice.subFactor = kRightIndex;
    alice.identity = AliceValue();
    alice.hostUuid = kOtherHost;
    alice.finger = kAliceFinger;
    sim.SeedTemplate(0, alice);

    qorsim::TemplateSlot bob;
    bob.inUse = true;
    bob.kind = 1;  // secure identity
    bob.subFactor = kLeftIndex;
    bob.identity = BobSecureId();
    bob.hostUuid = kOtherHost;
    bob.finger = kBobFinger;
    sim.SeedTemplate(1, bob);

    WINBIO_IDENTITY aliceIdentity = AliceIdentity();
    report.chip.push_back("slot 0: " + DescribeIdentity(aliceIdentity) +
                          ", sub-factor 2 (right index), enrolled on another host");
    report.chip.push_back("slot 1: secure id " + HexText(bob.identity.data(), 32) +
                          ", sub-factor 7 (left index), enrolled on another host");
}

// A folder of the story's own for the database, removed at the end.
struct TemporaryFolder {
    std::string path;
    TemporaryFolder() {
        std::string name =
            (std::filesystem::temp_directory_path() / "wbiohost-demo-XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) {
            path = name;
        }
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path.empty()) {
            std::filesystem::remove_all(path, ignored);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

DatabaseLocation DemoDatabase(const std::string& folder) {
    DatabaseLocation database;
    const std::string path = folder + "/templates.db";
    database.path.assign(path.begin(), path.end());
    database.id = {0x51a7e5d0, 0x0001, 0x4e2f, {0x9a, 0x11, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f, 0x70}};
    database.format = {
        0x6b1d4a52, 0x93c7, 0x4e0f, {0xa4, 0x28, 0x5d, 0x17, 0xe2, 0x90, 0x3c, 0x61}};
    return database;
}

DemoStep NewStep(const char* title) {
    DemoStep step;
    step.title = title;
    return step;
}

std::string RejectText(WINBIO_REJECT_DETAIL detail) {
    return detail == 0 ? std::string() : "reject detail " + std::to_string(detail);
}

struct Story {
    qorsim::SimulatedSensor& sim;
    BiometricUnit& unit;
    DatabaseLocation database;

    size_t ChipTemplates() const {
        size_t used = 0;
        for (const qorsim::TemplateSlot& slot : sim.Templates()) {
            used += slot.inUse ? 1 : 0;
        }
        return used;
    }

    // Presents `present` to the sensor, runs a capture for `purpose` and records it.
    bool Capture(DemoStep& step, WINBIO_BIR_PURPOSE purpose, const std::function<void()>& present) {
        present();
        const CaptureOutcome capture = unit.Capture(purpose);
        step.results.push_back({std::string("capture (") + capture.stage + ")", capture.result,
                                RejectText(capture.rejectDetail)});
        return SUCCEEDED(capture.result);
    }

    DemoStep IdentifyKnown() {
        DemoStep step = NewStep("Identify a known finger");
        if (!Capture(step, WINBIO_PURPOSE_IDENTIFY, [&] { sim.Touch(kAliceFinger); })) {
            step.verdict = "the capture failed";
            return step;
        }
        const IdentifyOutcome identify = unit.Identify();
        step.results.push_back({"IdentifyFeatureSet", identify.result,
                                DescribeIdentity(identify.identity) + ", sub-factor " +
                                    std::to_string(identify.subFactor)});
        const WINBIO_IDENTITY alice = AliceIdentity();
        step.asExpected = identify.result == S_OK && identify.subFactor == kRightIndex &&
                          identify.identity.Type == WINBIO_ID_TYPE_SID &&
                          identify.identity.Value.AccountSid.Size == kAliceSid.size() &&
                          std::memcmp(identify.identity.Value.AccountSid.Data,
                                      alice.Value.AccountSid.Data, kAliceSid.size()) == 0;
        step.verdict = step.asExpected ? "identified as the account enrolled in slot 0"
                                       : "expected the account of slot 0";
        return step;
    }

    DemoStep VerifyKnown() {
        DemoStep step = NewStep("Verify the known finger against its account");
        if (!Capture(step, WINBIO_PURPOSE_VERIFY, [&] { sim.Touch(kAliceFinger); })) {
            step.verdict = "the capture failed";
            return step;
        }
        const VerifyOutcome verify = unit.Verify(AliceIdentity(), kRightIndex);
        step.results.push_back(
            {"VerifyFeatureSet", verify.result, verify.match ? "match" : "no match"});
        step.asExpected = verify.result == S_OK && verify.match;
        step.verdict = step.asExpected ? "verified" : "expected a match";
        return step;
    }

    DemoStep IdentifyUnknown() {
        DemoStep step = NewStep("Identify an unknown finger");
        if (!Capture(step, WINBIO_PURPOSE_IDENTIFY, [&] { sim.Touch(kStrangerFinger); })) {
            step.verdict = "the capture failed";
            return step;
        }
        const IdentifyOutcome identify = unit.Identify();
        step.results.push_back(
            {"IdentifyFeatureSet", identify.result, DescribeIdentity(identify.identity)});
        step.asExpected =
            identify.result == WINBIO_E_UNKNOWN_ID && identify.identity.Type == WINBIO_ID_TYPE_NULL;
        step.verdict = step.asExpected ? "nobody enrolled this finger" : "expected no identity";
        return step;
    }

    DemoStep VerifyUnknown() {
        DemoStep step = NewStep("Verify an unknown finger against the known account");
        if (!Capture(step, WINBIO_PURPOSE_VERIFY, [&] { sim.Touch(kStrangerFinger); })) {
            step.verdict = "the capture failed";
            return step;
        }
        const VerifyOutcome verify = unit.Verify(AliceIdentity(), WINBIO_SUBTYPE_ANY);
        step.results.push_back(
            {"VerifyFeatureSet", verify.result, verify.match ? "match" : "no match"});
        step.asExpected = verify.result == WINBIO_E_NO_MATCH && !verify.match;
        step.verdict = step.asExpected ? "refused" : "expected no match";
        return step;
    }

    DemoStep BadCapture() {
        DemoStep step = NewStep("A bad capture");
        const bool captured =
            Capture(step, WINBIO_PURPOSE_IDENTIFY, [&] { sim.PresentBadCapture(); });
        const DemoResult& capture = step.results.back();
        step.asExpected = !captured && capture.result == WINBIO_E_BAD_CAPTURE &&
                          capture.operation == "capture (SensorAdapterFinishCapture)";
        step.verdict = step.asExpected ? "the sensor refused the capture; nothing was matched"
                                       : "expected the sensor to refuse the capture";
        return step;
    }

    DemoStep IdentifyAuthenticated() {
        DemoStep step = NewStep("Authenticated identification");
        if (!Capture(step, WINBIO_PURPOSE_IDENTIFY, [&] { sim.Touch(kBobFinger); })) {
            step.verdict = "the capture failed";
            return step;
        }
        std::array<uint8_t, 32> nonce;
        std::random_device random;
        for (uint8_t& byte : nonce) {
            byte = static_cast<uint8_t>(random());
        }
        const AuthenticatedOutcome identify = unit.IdentifyAuthenticated(nonce);
        const qorsim::IdentityValue bob = BobSecureId();
        const auto expected = sim.ExpectedAuthentication(nonce.data(), nonce.size(), bob);
        const bool identified =
            identify.result == S_OK && identify.subFactor == kLeftIndex &&
            identify.identity.Type == WINBIO_ID_TYPE_SECURE_ID &&
            std::memcmp(identify.identity.Value.SecureId, bob.data(), bob.size()) == 0;
        const bool authentic =
            identify.authentication.size() == expected.size() &&
            std::equal(expected.begin(), expected.end(), identify.authentication.begin());
        step.results.push_back(
            {"IdentifyFeatureSetAuthenticated", identify.result,
             DescribeIdentity(identify.identity) + ", sub-factor " +
                 std::to_string(identify.subFactor) + ", authentication " +
                 HexText(identify.authentication.data(), identify.authentication.size())});
        step.asExpected = identified && authentic;
        step.verdict = !identified ? "expected the secure identity of slot 1"
                       : authentic ? "identified; the authentication value verifies against "
                                     "the sensor's key"
                                   : "the authentication value does not verify";
        return step;
    }

    DemoStep CreateTheDatabase() {
        DemoStep step = NewStep("Create and open this host's template database");
        const HRESULT created = CreateDatabase(unit, database);
        step.results.push_back({"CreateDatabase", created, ""});
        const HRESULT opened = OpenDatabase(unit, database);
        step.results.push_back({"OpenDatabase", opened, ""});
        std::vector<StoredRecord> records;
        const HRESULT listed = ListRecords(unit, &records);
        step.asExpected = created == S_OK && opened == S_OK && listed == S_OK && records.empty() &&
                          ChipTemplates() == 2;
        step.verdict = step.asExpected
                           ? "an empty database; the other host's templates stay on the chip"
                           : "expected an empty database and both templates kept";
        return step;
    }

    DemoStep EnrollCarol() {
        DemoStep step = NewStep("Enroll a new finger");
        EnrollHooks hooks;
        hooks.present = [&](unsigned) { sim.Touch(kCarolFinger); };
        hooks.progress = [&](unsigned accepted, unsigned remaining) {
            step.results.push_back({"sample " + std::to_string(accepted) + " accepted", S_OK,
                                    std::to_string(remaining) + " to go"});
        };
        const WINBIO_IDENTITY carol = CarolIdentity();
        const EnrollOutcome enrolled = Enroll(unit, carol, kRightThumb, hooks);
        step.results.push_back({enrolled.stage, enrolled.result, DescribeIdentity(carol)});
        std::vector<StoredRecord> records;
        const bool stored = SUCCEEDED(ListRecords(unit, &records)) && records.size() == 1 &&
                            SameIdentity(records[0].identity, carol) &&
                            records[0].subFactor == kRightThumb;
        step.asExpected = enrolled.result == S_OK && stored && ChipTemplates() == 3;
        step.verdict = step.asExpected ? "enrolled on the chip and recorded in the database"
                                       : "expected the enrollment on the chip and in the file";
        return step;
    }

    DemoStep IdentifyCarol() {
        DemoStep step = NewStep("Identify the new finger");
        if (!Capture(step, WINBIO_PURPOSE_IDENTIFY, [&] { sim.Touch(kCarolFinger); })) {
            step.verdict = "the capture failed";
            return step;
        }
        const IdentifyOutcome identify = unit.Identify();
        step.results.push_back({"IdentifyFeatureSet", identify.result,
                                DescribeIdentity(identify.identity) + ", sub-factor " +
                                    std::to_string(identify.subFactor)});
        step.asExpected = identify.result == S_OK && identify.subFactor == kRightThumb &&
                          SameIdentity(identify.identity, CarolIdentity());
        step.verdict = step.asExpected ? "identified as the account just enrolled"
                                       : "expected the account just enrolled";
        return step;
    }

    DemoStep DeleteCarol() {
        DemoStep step = NewStep("Delete the new enrollment");
        const HRESULT deleted = DeleteRecord(unit, CarolIdentity(), kRightThumb);
        step.results.push_back({"DeleteRecord", deleted, DescribeIdentity(CarolIdentity())});
        std::vector<StoredRecord> records;
        const HRESULT listed = ListRecords(unit, &records);
        step.asExpected =
            deleted == S_OK && listed == S_OK && records.empty() && ChipTemplates() == 2;
        step.verdict = step.asExpected
                           ? "gone from the database and the chip; the other host's stay"
                           : "expected the record and the template gone, the others kept";
        return step;
    }
};

}  // namespace

bool DemoReport::AsExpected() const {
    return setupError.empty() && !steps.empty() &&
           std::all_of(steps.begin(), steps.end(), [](const DemoStep& s) { return s.asExpected; });
}

DemoReport RunDemo(const DemoOptions& options) {
    DemoReport report;
    const qorhost::AdapterPaths paths = qorhost::DefaultAdapterPaths(options.libraryFolder);
    qorhost::LoadedAdapters adapters;
    if (const qorhost::LoadError error = qorhost::LoadAdapters(paths, &adapters); error) {
        report.setupError = error.message;
        return report;
    }

    qorsim::SimulatedSensor sim(DemoChip());
    SeedChip(sim, report);
    {
        qorhost::Pipeline pipeline(qorhost::UniqueHandle(sim.Open()), adapters.Tables());
        BiometricUnit unit(pipeline);
        const char* failedSlot = "";
        if (const HRESULT hr = unit.Open(&failedSlot); FAILED(hr)) {
            report.setupError = std::string(failedSlot) + " failed: " + DescribeResult(hr);
            return report;
        }
        const TemporaryFolder folder;
        if (folder.path.empty()) {
            report.setupError = "cannot create a folder for the template database";
            return report;
        }
        Story story{sim, unit, DemoDatabase(folder.path)};
        report.steps.push_back(story.IdentifyKnown());
        report.steps.push_back(story.VerifyKnown());
        report.steps.push_back(story.IdentifyUnknown());
        report.steps.push_back(story.VerifyUnknown());
        report.steps.push_back(story.BadCapture());
        report.steps.push_back(story.IdentifyAuthenticated());
        report.steps.push_back(story.CreateTheDatabase());
        report.steps.push_back(story.EnrollCarol());
        report.steps.push_back(story.IdentifyCarol());
        report.steps.push_back(story.DeleteCarol());
    }
    return report;
}

void PrintReport(const DemoReport& report, std::ostream& out) {
    out << "wbiohost demo: sensor, engine and storage adapters over a simulated match-on-chip "
           "sensor\n";
    for (const std::string& line : report.chip) {
        out << "  chip " << line << "\n";
    }
    if (!report.setupError.empty()) {
        out << "setup failed: " << report.setupError << "\n";
        return;
    }
    size_t number = 0;
    size_t good = 0;
    for (const DemoStep& step : report.steps) {
        out << "\n" << ++number << ". " << step.title << "\n";
        for (const DemoResult& result : step.results) {
            out << "   " << result.operation << ": " << DescribeResult(result.result);
            if (!result.detail.empty()) {
                out << "  " << result.detail;
            }
            out << "\n";
        }
        out << "   => " << (step.asExpected ? "" : "UNEXPECTED: ") << step.verdict << "\n";
        good += step.asExpected ? 1 : 0;
    }
    out << "\n" << good << " of " << report.steps.size() << " steps ran as expected.\n";
}

}  // namespace wbiohost
