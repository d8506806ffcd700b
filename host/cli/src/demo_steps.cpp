#include "demo_steps.h"

#include <algorithm>
#include <array>
#include <random>

#include "command_support.h"
#include "demo_cast.h"
#include "finger_signature.h"
#include "identity_parse.h"
#include "identity_text.h"
#include "result_names.h"
#include "sim/device_state.h"

namespace wbiohost::demo {

namespace {

// asExpected starts out false, so a step that returns early counts as unexpected without calling
// Judge.
DemoStep NewStep(const char* title) {
    DemoStep step;
    step.title = title;
    return step;
}

std::string Who(const WINBIO_IDENTITY& identity, WINBIO_BIOMETRIC_SUBTYPE subFactor) {
    return DescribeIdentity(identity) + ", " + FingerName(subFactor);
}

void Judge(DemoStep& step, bool good, const char* verdict, const char* otherwise) {
    step.asExpected = good;
    step.verdict = good ? verdict : otherwise;
}

// The engine's slot a capture cycle ended in, by the name the story shows.
std::string EngineName(const char* stage, const char* engineSlot) {
    const std::string name = stage;
    const std::string prefix = "EngineAdapter";
    return name == prefix + engineSlot ? std::string(engineSlot) : name;
}

}  // namespace

Story::Story(DemoUnit& unit, std::string deviceFile)
    : m_unit(unit), m_deviceFile(std::move(deviceFile)) {}

size_t Story::Records() {
    const qorservice::RecordsOutcome listed = m_unit.Service().ListRecords();
    return SUCCEEDED(listed.result) ? listed.records.size() : 999;
}

bool Story::Open(DemoStep& step) {
    std::vector<SlotAnswer> calls;
    std::string error;
    const bool opened = m_unit.Open(&calls, &error);
    for (const SlotAnswer& call : calls) {
        step.results.push_back({call.slot, call.result, ""});
    }
    if (!opened) {
        step.results.push_back({"build the unit", E_FAIL, error});
    }
    return opened;
}

qorservice::EnrollCommitOutcome Story::EnrollFinger(DemoStep& step, const WINBIO_IDENTITY& identity,
                                                    WINBIO_BIOMETRIC_SUBTYPE subFactor,
                                                    uint32_t finger, bool authenticated,
                                                    unsigned* samples) {
    qorservice::ServiceUnit& service = m_unit.Service();
    qorservice::EnrollCommitOutcome failed;
    const qorservice::EnrollBeginOutcome begun = service.EnrollBegin(
        identity, subFactor,
        authenticated ? qorservice::EnrollKind::Authenticated : qorservice::EnrollKind::Plain);
    step.results.push_back({"enroll begin", begun.result,
                            begun.nonce
                                ? "chip nonce " + HexText(begun.nonce->data(), begun.nonce->size())
                                : std::string()});
    if (FAILED(begun.result)) {
        failed.stage = begun.stage;
        failed.result = begun.result;
        return failed;
    }
    *samples = 0;
    // A bad finger never loops for ever.
    constexpr unsigned kMaximumCaptures = 64;
    for (unsigned capture = 1; capture <= kMaximumCaptures; ++capture) {
        m_unit.Sensor().Touch(finger);
        const qorservice::EnrollCaptureOutcome sample = service.EnrollCapture();
        if (sample.result == WINBIO_E_BAD_CAPTURE) {
            step.results.push_back({"sample refused", sample.result, "presented again"});
            continue;
        }
        if (FAILED(sample.result)) {
            failed.stage = sample.stage;
            failed.result = sample.result;
            return failed;
        }
        ++*samples;
        step.results.push_back({"sample " + std::to_string(*samples) + " accepted", S_OK,
                                sample.result == S_OK ? "enough" : "more to go"});
        if (sample.result == S_OK) {
            return service.EnrollCommit();
        }
    }
    failed.stage = "enrollment";
    failed.result = WINBIO_E_BAD_CAPTURE;
    service.EnrollDiscard();
    return failed;
}

DemoStep Story::CreateDevice(const qorsim::SimConfig& config, std::vector<std::string>* chip) {
    DemoStep step = NewStep("Create a fresh simulated device");
    std::string error;
    const bool created = qorsim::CreateDeviceState(m_deviceFile, config, &error);
    step.results.push_back(
        {"device create", created ? S_OK : E_FAIL, created ? m_deviceFile : error});
    bool seeded = false;
    if (created) {
        // Another computer enrolled Dave's right thumb on this chip.
        std::unique_ptr<qorsim::SimulatedSensor> device =
            qorsim::OpenPersistentSensor(m_deviceFile, &error);
        seeded =
            device && device->SeedTemplate(9, ChipTemplate(kDave, kRightThumb, kOtherHost)) == 0;
        chip->push_back("slot 9: " + DescribeIdentity(Account(kDave)) +
                        ", right thumb, enrolled on another host " + UuidText(kOtherHost));
    }
    step.results.push_back({"another host's template on the chip", seeded ? S_OK : E_FAIL, error});
    Judge(step, seeded,
          "a chip of 10 slots that keeps each template's host, with one template of another "
          "host",
          "expected the device created with the other host's template");
    return step;
}

DemoStep Story::BuildTheUnit() {
    DemoStep step = NewStep("Build the unit as the service does, and open a session");
    const bool opened = Open(step);
    Judge(step, opened && Records() == 0 && m_unit.ChipTemplates() == 1,
          "attached; the database opened, and created since it was missing; activated by the "
          "first session; the other host's template stays on the chip",
          "expected the unit built over an empty database and the other host's template kept");
    return step;
}

DemoStep Story::Enroll(const char* title, uint32_t rid, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                       bool authenticated) {
    DemoStep step = NewStep(title);
    const WINBIO_IDENTITY account = Account(rid);
    const WINBIO_IDENTITY identity = authenticated ? SecureIdentityOf(account) : account;
    const size_t recordsBefore = Records();
    const size_t templatesBefore = m_unit.ChipTemplates();
    unsigned samples = 0;
    const qorservice::EnrollCommitOutcome enrolled =
        EnrollFinger(step, identity, subFactor, FingerOf(rid, subFactor), authenticated, &samples);
    step.results.push_back({enrolled.stage, enrolled.result, Who(identity, subFactor)});
    Judge(step,
          enrolled.result == S_OK && enrolled.isNewTemplate && samples == kDemoEnrollCount - 1 &&
              Records() == recordsBefore + 1 && m_unit.ChipTemplates() == templatesBefore + 1,
          "enrolled on the chip and recorded in the database",
          "expected the enrollment on the chip and in the file");
    return step;
}

DemoStep Story::EnrollAlice() {
    return Enroll("Enroll a finger", kAlice, kRightIndex, false);
}

// Later steps depend on this enrollment: IdentifyBobAuthenticated looks for its secure identity,
// DeleteAlice expects its record to remain, and ReopenAfterDivergence removes its template from
// the chip.
DemoStep Story::EnrollBobAuthenticated() {
    return Enroll("Enroll a second user's finger, authenticated", kBob, kLeftIndex, true);
}

DemoStep Story::IdentifyAlice() {
    DemoStep step = NewStep("Identify a known finger");
    m_unit.Sensor().Touch(FingerOf(kAlice, kRightIndex));
    const qorservice::IdentifyOutcome identify = m_unit.Service().Identify();
    step.results.push_back({EngineName(identify.stage, "IdentifyFeatureSet"), identify.result,
                            Who(identify.identity, identify.subFactor)});
    Judge(step,
          identify.result == S_OK && identify.subFactor == kRightIndex &&
              SameIdentity(identify.identity, Account(kAlice)),
          "identified as the account that enrolled it", "expected the enrolled account");
    return step;
}

DemoStep Story::VerifyAlice() {
    DemoStep step = NewStep("Verify the finger against its account");
    m_unit.Sensor().Touch(FingerOf(kAlice, kRightIndex));
    const qorservice::VerifyOutcome verify = m_unit.Service().Verify(Account(kAlice), kRightIndex);
    step.results.push_back({EngineName(verify.stage, "VerifyFeatureSet"), verify.result,
                            verify.match ? "match" : "no match"});
    Judge(step, verify.result == S_OK && verify.match, "verified", "expected a match");
    return step;
}

DemoStep Story::VerifyStranger() {
    DemoStep step = NewStep("Verify an unknown finger against the account");
    m_unit.Sensor().Touch(kUnknownFingerSignature);
    const qorservice::VerifyOutcome verify =
        m_unit.Service().Verify(Account(kAlice), WINBIO_SUBTYPE_ANY);
    step.results.push_back({EngineName(verify.stage, "VerifyFeatureSet"), verify.result,
                            verify.match ? "match" : "no match"});
    Judge(step, verify.result == WINBIO_E_NO_MATCH && !verify.match, "refused",
          "expected no match");
    return step;
}

DemoStep Story::IdentifyStranger() {
    DemoStep step = NewStep("Identify an unknown finger");
    m_unit.Sensor().Touch(kUnknownFingerSignature);
    const qorservice::IdentifyOutcome identify = m_unit.Service().Identify();
    step.results.push_back({EngineName(identify.stage, "IdentifyFeatureSet"), identify.result,
                            DescribeIdentity(identify.identity)});
    Judge(step,
          identify.result == WINBIO_E_UNKNOWN_ID && identify.identity.Type == WINBIO_ID_TYPE_NULL,
          "nobody enrolled this finger", "expected no identity");
    return step;
}

DemoStep Story::DuplicateRefused() {
    DemoStep step = NewStep("Enroll a finger that is already enrolled");
    const size_t templatesBefore = m_unit.ChipTemplates();
    const size_t recordsBefore = Records();
    unsigned samples = 0;
    const qorservice::EnrollCommitOutcome enrolled = EnrollFinger(
        step, Account(kCarol), kRightIndex, FingerOf(kAlice, kRightIndex), false, &samples);
    // The refused enrollment stays open for the client, who discards it.
    const HRESULT discarded = m_unit.Service().EnrollDiscard();
    step.results.push_back({enrolled.stage, enrolled.result,
                            "already enrolled as " +
                                Who(enrolled.duplicateOf, enrolled.duplicateSubFactor) +
                                "; discarded: " + DescribeResult(discarded)});
    Judge(step,
          enrolled.result == WINBIO_E_DUPLICATE_ENROLLMENT && discarded == S_OK &&
              SameIdentity(enrolled.duplicateOf, Account(kAlice)) &&
              m_unit.ChipTemplates() == templatesBefore && Records() == recordsBefore,
          "refused: the chip already holds this finger; nothing was stored",
          "expected the duplicate refused and nothing stored");
    return step;
}

DemoStep Story::BadCaptureRetried() {
    DemoStep step = NewStep("A bad capture, retried");
    m_unit.Sensor().PresentBadCapture();
    const qorservice::IdentifyOutcome bad = m_unit.Service().Identify();
    step.results.push_back(
        {std::string("capture (") + bad.stage + ")", bad.result, "a smudged finger; asked again"});
    m_unit.Sensor().Touch(FingerOf(kAlice, kRightIndex));
    const qorservice::IdentifyOutcome identify = m_unit.Service().Identify();
    step.results.push_back({EngineName(identify.stage, "IdentifyFeatureSet"), identify.result,
                            Who(identify.identity, identify.subFactor)});
    Judge(step,
          bad.result == WINBIO_E_BAD_CAPTURE &&
              std::string(bad.stage) == "SensorAdapterFinishCapture" && identify.result == S_OK &&
              SameIdentity(identify.identity, Account(kAlice)),
          "the sensor refused the bad capture; the finger presented again was identified",
          "expected a refused capture, then the finger identified");
    return step;
}

DemoStep Story::IdentifyBobAuthenticated() {
    DemoStep step = NewStep("Authenticated identification");
    std::array<uint8_t, 32> nonce;
    std::random_device random;
    for (uint8_t& byte : nonce) {
        byte = static_cast<uint8_t>(random());
    }
    m_unit.Sensor().Touch(FingerOf(kBob, kLeftIndex));
    const qorservice::AuthenticatedOutcome identify = m_unit.Service().IdentifyAuthenticated(nonce);
    const WINBIO_IDENTITY bob = SecureIdentityOf(Account(kBob));
    qorsim::IdentityValue secureId;
    std::copy(bob.Value.SecureId, bob.Value.SecureId + secureId.size(), secureId.begin());
    const auto expected =
        m_unit.Sensor().ExpectedAuthentication(nonce.data(), nonce.size(), secureId);
    const bool identified = identify.result == S_OK && identify.subFactor == kLeftIndex &&
                            SameIdentity(identify.identity, bob);
    const bool authentic =
        identify.authentication.size() == expected.size() &&
        std::equal(expected.begin(), expected.end(), identify.authentication.begin());
    step.results.push_back(
        {EngineName(identify.stage, "IdentifyFeatureSetAuthenticated"), identify.result,
         Who(identify.identity, identify.subFactor) + ", authentication " +
             HexText(identify.authentication.data(), identify.authentication.size())});
    step.asExpected = identified && authentic;
    step.verdict = !identified ? "expected the secure identity of the authenticated enrollment"
                   : authentic ? "identified; the authentication value verifies against the "
                                 "device key kept in the state file"
                               : "the authentication value does not verify";
    return step;
}

DemoStep Story::DeleteAlice() {
    DemoStep step = NewStep("Delete a record");
    const size_t templatesBefore = m_unit.ChipTemplates();
    const HRESULT deleted = m_unit.Service().DeleteTemplate(Account(kAlice), kRightIndex);
    step.results.push_back({"DeleteRecord", deleted, Who(Account(kAlice), kRightIndex)});
    Judge(step, deleted == S_OK && Records() == 1 && m_unit.ChipTemplates() == templatesBefore - 1,
          "gone from the database and the chip; the others stay",
          "expected the record and its template gone, the others kept");
    return step;
}

DemoStep Story::ReopenAfterDivergence() {
    DemoStep step = NewStep("Reopen after the chip and the file went apart");
    m_unit.Close();
    std::string error;
    {
        // Between two service runs the chip changes behind the database's back:
        // the authenticated template is lost, and a template of this host
        // appears that the database never recorded.
        std::unique_ptr<qorsim::SimulatedSensor> chip =
            qorsim::OpenPersistentSensor(m_deviceFile, &error);
        if (!chip) {
            step.results.push_back({"open the device file", E_FAIL, error});
            step.verdict = "the device could not be reopened";
            return step;
        }
        const std::vector<qorsim::TemplateSlot> slots = chip->Templates();
        for (size_t n = 0; n < slots.size(); ++n) {
            if (slots[n].inUse && slots[n].kind == 1) {
                chip->SeedTemplate(n, qorsim::TemplateSlot{});
                step.results.push_back({"chip: the authenticated template removed", S_OK,
                                        "slot " + std::to_string(n)});
            }
        }
        chip->SeedTemplate(4, ChipTemplate(kErin, kRightThumb, chip->Config().hostUuid));
        step.results.push_back({"chip: a template of this host without a record", S_OK,
                                "slot 4, " + Who(Account(kErin), kRightThumb)});
    }
    if (!Open(step)) {
        step.verdict = "the unit could not be built again";
        return step;
    }
    const size_t records = Records();
    step.results.push_back({"the unit's records", S_OK,
                            std::to_string(records) + " records, " +
                                std::to_string(m_unit.ChipTemplates()) + " templates on the chip"});
    Judge(step, records == 0 && m_unit.ChipTemplates() == 1,
          "reconciled at the open: the record without a template cleared, the template without "
          "a record deleted, the other host's template kept",
          "expected both sides reconciled and the other host's template kept");
    return step;
}

DemoStep Story::Erase() {
    DemoStep step = NewStep("Erase the database");
    const HRESULT erased = m_unit.Service().EraseDatabase();
    step.results.push_back({"EraseDatabase", erased, ""});
    Judge(step, erased == S_OK && m_unit.ChipTemplates() == 1,
          "erased; the other host's template is still on the chip",
          "expected the database erased and the other host's template kept");
    return step;
}

}  // namespace wbiohost::demo
