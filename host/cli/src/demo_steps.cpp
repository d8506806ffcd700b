/*
 * Carries out the demo's scenes on one simulated unit. A step method performs its operations,
 * appends what they answered to the step's results and then sets a verdict, often from record and
 * template counts taken before and after. The steps share the chip and the database and build on
 * one another: identification needs the earlier enrollments, and the reopening expects Alice's
 * record to be deleted already. An unexpected outcome is recorded in the step rather than thrown.
 */
#include "demo_steps.h"

#include <algorithm>
#include <array>
#include <random>

#include "demo_cast.h"
#include "finger_signature.h"
#include "host/enrollment.h"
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
    return DescribeIdentity(identity) + ", sub-factor " + std::to_string(subFactor);
}

void Judge(DemoStep& step, bool good, const char* verdict, const char* otherwise) {
    step.asExpected = good;
    step.verdict = good ? verdict : otherwise;
}

}  // namespace

Story::Story(DemoUnit& unit, std::string deviceFile, qorhost::DatabaseLocation database)
    : m_unit(unit), m_deviceFile(std::move(deviceFile)), m_database(std::move(database)) {}

// Touches the sensor before asking for the capture, and records the outcome whether or not it
// succeeded. On false the callers set a verdict and return, because the Identify or Verify that
// follows works on the captured sample. A reject detail of 0 leaves the detail text empty.
bool Story::Capture(DemoStep& step, WINBIO_BIR_PURPOSE purpose, uint32_t finger) {
    m_unit.Sensor().Touch(finger);
    const qorhost::CaptureOutcome capture = m_unit.Unit().Capture(purpose);
    step.results.push_back({std::string("capture (") + capture.stage + ")", capture.result,
                            capture.rejectDetail == 0
                                ? std::string()
                                : "reject detail " + std::to_string(capture.rejectDetail)});
    return SUCCEEDED(capture.result);
}

size_t Story::Records() {
    std::vector<qorhost::StoredRecord> records;
    // 999 stands for a list that could not be read. It differs from the fixed counts of 0 and 1
    // that steps compare with, so a failed listing is not taken for an empty database.
    return SUCCEEDED(qorhost::ListRecords(m_unit.Unit(), &records)) ? records.size() : 999;
}

DemoStep Story::CreateDevice(const qorsim::SimConfig& config, std::vector<std::string>* chip) {
    DemoStep step = NewStep("Create a fresh simulated device");
    std::string error;
    const bool created = qorsim::CreateDeviceState(m_deviceFile, config, &error);
    step.results.push_back(
        {"device create", created ? S_OK : E_FAIL, created ? m_deviceFile : error});
    // If the creation failed, Open is skipped and the attach result below is E_FAIL with the
    // creation's error text.
    bool opened = created && m_unit.Open(&error);
    if (opened) {
        // Another computer enrolled Dave's right thumb on this chip.
        m_unit.Sensor().SeedTemplate(9, ChipTemplate(kDave, kRightThumb, kOtherHost));
        chip->push_back("slot 9: " + DescribeIdentity(Account(kDave)) +
                        ", right thumb, enrolled on another host " + UuidText(kOtherHost));
    }
    step.results.push_back({"attach the three adapters", opened ? S_OK : E_FAIL, error});
    // This template is the baseline of the later counts. When all goes as expected the chip holds
    // 1 here, 3 after both enrollments, 2 after Alice's deletion and 1 again after the reopening.
    Judge(step, opened && m_unit.ChipTemplates() == 1,
          "a chip of 10 slots that keeps each template's host, with one template of another "
          "host",
          "expected the device created and attached");
    return step;
}

DemoStep Story::CreateTheDatabase() {
    DemoStep step = NewStep("Create and open this host's template database");
    const HRESULT created = qorhost::CreateDatabase(m_unit.Unit(), m_database);
    step.results.push_back({"CreateDatabase", created, ""});
    const HRESULT opened = qorhost::OpenDatabase(m_unit.Unit(), m_database);
    step.results.push_back({"OpenDatabase", opened, ""});
    // Both calls must answer exactly S_OK; another success code such as S_FALSE makes the step
    // unexpected. The template count shows that setting up a database did not touch the other
    // host's slot.
    Judge(step, created == S_OK && opened == S_OK && Records() == 0 && m_unit.ChipTemplates() == 1,
          "an empty database; the other host's template stays on the chip",
          "expected an empty database and the other host's template kept");
    return step;
}

// Shared by the plain and the authenticated enrollment. The hooks capture step and finger by
// reference, which is sound because both locals outlive the qorhost::Enroll call that is given the
// hooks.
DemoStep Story::Enroll(const char* title, uint32_t rid, WINBIO_BIOMETRIC_SUBTYPE subFactor,
                       bool authenticated) {
    DemoStep step = NewStep(title);
    qorhost::EnrollHooks hooks;
    const uint32_t finger = FingerOf(rid, subFactor);
    // The argument is ignored: the same finger is presented for every sample.
    hooks.present = [&](unsigned) { m_unit.Sensor().Touch(finger); };
    hooks.progress = [&](unsigned accepted, unsigned remaining) {
        step.results.push_back({"sample " + std::to_string(accepted) + " accepted", S_OK,
                                std::to_string(remaining) + " to go"});
    };
    const WINBIO_IDENTITY account = Account(rid);
    // An authenticated enrollment is made under the secure identity derived from the account, so
    // later checks for Bob must compare with SecureIdentityOf and not with his SID.
    const WINBIO_IDENTITY identity = authenticated ? SecureIdentityOf(account) : account;
    // Counts are taken first so that the check is relative. Alice takes the records from 0 to 1
    // and the templates from 1 to 2; Bob takes them from 1 to 2 and from 2 to 3.
    const size_t recordsBefore = Records();
    const size_t templatesBefore = m_unit.ChipTemplates();
    const qorhost::EnrollOutcome enrolled = qorhost::Enroll(
        m_unit.Unit(), identity, subFactor, hooks, {},
        authenticated ? qorhost::EnrollKind::Authenticated : qorhost::EnrollKind::Plain);
    std::string detail = Who(identity, subFactor);
    if (enrolled.nonce) {
        detail += ", chip nonce " + HexText(enrolled.nonce->data(), enrolled.nonce->size());
    }
    step.results.push_back({enrolled.stage, enrolled.result, detail});
    // The sample count expected is one below kDemoEnrollCount, so 4 for a count of 5. A nonce is
    // required of an authenticated enrollment, while a plain one passes without it.
    Judge(step,
          enrolled.result == S_OK && enrolled.samples == kDemoEnrollCount - 1 &&
              Records() == recordsBefore + 1 && m_unit.ChipTemplates() == templatesBefore + 1 &&
              (!authenticated || enrolled.nonce.has_value()),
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

// Names no account to the unit: the answer must bring back both Alice's SID and the sub-factor she
// enrolled, so a match on another finger would not pass.
DemoStep Story::IdentifyAlice() {
    DemoStep step = NewStep("Identify a known finger");
    if (!Capture(step, WINBIO_PURPOSE_IDENTIFY, FingerOf(kAlice, kRightIndex))) {
        step.verdict = "the capture failed";
        return step;
    }
    const qorhost::IdentifyOutcome identify = m_unit.Unit().Identify();
    step.results.push_back(
        {"IdentifyFeatureSet", identify.result, Who(identify.identity, identify.subFactor)});
    Judge(step,
          identify.result == S_OK && identify.subFactor == kRightIndex &&
              SameIdentity(identify.identity, Account(kAlice)),
          "identified as the account that enrolled it", "expected the enrolled account");
    return step;
}

// Unlike identification, this claims an account and a finger and asks whether the captured sample
// belongs to them. Both the result code and the match flag must agree.
DemoStep Story::VerifyAlice() {
    DemoStep step = NewStep("Verify the finger against its account");
    if (!Capture(step, WINBIO_PURPOSE_VERIFY, FingerOf(kAlice, kRightIndex))) {
        step.verdict = "the capture failed";
        return step;
    }
    const qorhost::VerifyOutcome verify = m_unit.Unit().Verify(Account(kAlice), kRightIndex);
    step.results.push_back(
        {"VerifyFeatureSet", verify.result, verify.match ? "match" : "no match"});
    Judge(step, verify.result == S_OK && verify.match, "verified", "expected a match");
    return step;
}

DemoStep Story::VerifyStranger() {
    DemoStep step = NewStep("Verify an unknown finger against the account");
    if (!Capture(step, WINBIO_PURPOSE_VERIFY, kUnknownFingerSignature)) {
        step.verdict = "the capture failed";
        return step;
    }
    // WINBIO_SUBTYPE_ANY leaves the finger open, so the refusal cannot come from having named the
    // wrong sub-factor.
    const qorhost::VerifyOutcome verify = m_unit.Unit().Verify(Account(kAlice), WINBIO_SUBTYPE_ANY);
    step.results.push_back(
        {"VerifyFeatureSet", verify.result, verify.match ? "match" : "no match"});
    // Only WINBIO_E_NO_MATCH counts as the refusal; a different failure code leaves the step
    // unexpected even though match is false.
    Judge(step, verify.result == WINBIO_E_NO_MATCH && !verify.match, "refused",
          "expected no match");
    return step;
}

DemoStep Story::IdentifyStranger() {
    DemoStep step = NewStep("Identify an unknown finger");
    if (!Capture(step, WINBIO_PURPOSE_IDENTIFY, kUnknownFingerSignature)) {
        step.verdict = "the capture failed";
        return step;
    }
    const qorhost::IdentifyOutcome identify = m_unit.Unit().Identify();
    step.results.push_back(
        {"IdentifyFeatureSet", identify.result, DescribeIdentity(identify.identity)});
    // The null identity type is checked along with the code, so an answer of "unknown" that still
    // carried an account would not pass.
    Judge(step,
          identify.result == WINBIO_E_UNKNOWN_ID && identify.identity.Type == WINBIO_ID_TYPE_NULL,
          "nobody enrolled this finger", "expected no identity");
    return step;
}

DemoStep Story::DuplicateRefused() {
    DemoStep step = NewStep("Enroll a finger that is already enrolled");
    qorhost::EnrollHooks hooks;
    // The finger is Alice's while the identity given to Enroll below is Carol's. FingerOf(kCarol,
    // kRightIndex) would derive the signature from Carol's account instead and miss the point of
    // the step.
    hooks.present = [&](unsigned) { m_unit.Sensor().Touch(FingerOf(kAlice, kRightIndex)); };
    const size_t templatesBefore = m_unit.ChipTemplates();
    const size_t recordsBefore = Records();
    const qorhost::EnrollOutcome enrolled =
        qorhost::Enroll(m_unit.Unit(), Account(kCarol), kRightIndex, hooks);
    step.results.push_back(
        {enrolled.stage, enrolled.result,
         "already enrolled as " + Who(enrolled.duplicateOf, enrolled.duplicateSubFactor)});
    // The refusal must name Alice as the holder, and both counts must be unchanged, so a template
    // left behind by the refused enrollment would show up here.
    Judge(step,
          enrolled.result == WINBIO_E_DUPLICATE_ENROLLMENT &&
              SameIdentity(enrolled.duplicateOf, Account(kAlice)) &&
              m_unit.ChipTemplates() == templatesBefore && Records() == recordsBefore,
          "refused: the chip already holds this finger; nothing was stored",
          "expected the duplicate refused and nothing stored");
    return step;
}

DemoStep Story::BadCaptureRetried() {
    DemoStep step = NewStep("A bad capture, retried");
    m_unit.Sensor().PresentBadCapture();
    // Calls the unit directly, because the Capture helper would first touch the sensor with a good
    // finger.
    const qorhost::CaptureOutcome bad = m_unit.Unit().Capture(WINBIO_PURPOSE_IDENTIFY);
    step.results.push_back(
        {std::string("capture (") + bad.stage + ")", bad.result, "a smudged finger; asked again"});
    if (!Capture(step, WINBIO_PURPOSE_IDENTIFY, FingerOf(kAlice, kRightIndex))) {
        step.verdict = "the second capture failed";
        return step;
    }
    const qorhost::IdentifyOutcome identify = m_unit.Unit().Identify();
    step.results.push_back(
        {"IdentifyFeatureSet", identify.result, Who(identify.identity, identify.subFactor)});
    // The stage is compared as well as the code, so a bad capture reported by a different adapter
    // call does not count. The identification after the retry shows that the refused capture left
    // the unit usable.
    Judge(step,
          bad.result == WINBIO_E_BAD_CAPTURE &&
              std::string(bad.stage) == "SensorAdapterFinishCapture" && identify.result == S_OK &&
              SameIdentity(identify.identity, Account(kAlice)),
          "the sensor refused the bad capture; the finger presented again was identified",
          "expected a refused capture, then the finger identified");
    return step;
}

// Needs Bob's authenticated enrollment. Beyond the identity, it checks the returned authentication
// value against one that the simulated sensor computes itself.
DemoStep Story::IdentifyBobAuthenticated() {
    DemoStep step = NewStep("Authenticated identification");
    if (!Capture(step, WINBIO_PURPOSE_IDENTIFY, FingerOf(kBob, kLeftIndex))) {
        step.verdict = "the capture failed";
        return step;
    }
    std::array<uint8_t, 32> nonce;
    std::random_device random;
    for (uint8_t& byte : nonce) {
        // random() returns an unsigned int, of which the cast keeps the low 8 bits.
        byte = static_cast<uint8_t>(random());
    }
    const qorhost::AuthenticatedOutcome identify = m_unit.Unit().IdentifyAuthenticated(nonce);
    const WINBIO_IDENTITY bob = SecureIdentityOf(Account(kBob));
    qorsim::IdentityValue secureId;
    std::copy(bob.Value.SecureId, bob.Value.SecureId + secureId.size(), secureId.begin());
    // Computed from the same nonce and secure identity but without using the adapters' answer, so
    // the comparison below is between two separately obtained values.
    const auto expected =
        m_unit.Sensor().ExpectedAuthentication(nonce.data(), nonce.size(), secureId);
    const bool identified = identify.result == S_OK && identify.subFactor == kLeftIndex &&
                            SameIdentity(identify.identity, bob);
    // The sizes are compared first because this form of std::equal takes its length from expected
    // and would read past the end of a shorter authentication value.
    const bool authentic =
        identify.authentication.size() == expected.size() &&
        std::equal(expected.begin(), expected.end(), identify.authentication.begin());
    step.results.push_back(
        {"IdentifyFeatureSetAuthenticated", identify.result,
         Who(identify.identity, identify.subFactor) + ", authentication " +
             HexText(identify.authentication.data(), identify.authentication.size())});
    // Set by hand because there are three outcomes and Judge chooses between two texts. A wrong
    // identity is reported ahead of a wrong authentication value.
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
    const HRESULT deleted = qorhost::DeleteRecord(m_unit.Unit(), Account(kAlice), kRightIndex);
    step.results.push_back({"DeleteRecord", deleted, Who(Account(kAlice), kRightIndex)});
    // The one record left is Bob's. On the chip the count drops from 3 to 2, his template and the
    // other host's.
    Judge(step, deleted == S_OK && Records() == 1 && m_unit.ChipTemplates() == templatesBefore - 1,
          "gone from the database and the chip; the others stay",
          "expected the record and its template gone, the others kept");
    return step;
}

DemoStep Story::ReopenAfterDivergence() {
    DemoStep step = NewStep("Reopen after the chip and the file went apart");
    // The database is closed while its unit still exists, and the unit is closed before the device
    // file is opened directly below, so the two sensor objects do not exist at the same time.
    qorhost::CloseDatabase(m_unit.Unit());
    m_unit.Close();
    std::string error;
    {
        // Between two sessions the chip changes behind the database's back: the
        // authenticated template is lost, and a template of this host appears
        // that the database never recorded.
        std::unique_ptr<qorsim::SimulatedSensor> chip =
            qorsim::OpenPersistentSensor(m_deviceFile, &error);
        // This sensor lives only to the end of the block, so it is gone before m_unit.Open loads
        // the same device file again.
        if (!chip) {
            step.results.push_back({"open the device file", E_FAIL, error});
            step.verdict = "the device could not be reopened";
            return step;
        }
        // A copy of the slots, so that seeding the chip inside the loop does not change what the
        // loop walks over.
        const std::vector<qorsim::TemplateSlot> slots = chip->Templates();
        for (size_t n = 0; n < slots.size(); ++n) {
            // Kind 0 marks a SID template, as ChipTemplate writes it; kind 1 is the authenticated
            // enrollment's. The other host's template is of kind 0 and is passed over.
            if (slots[n].inUse && slots[n].kind == 1) {
                chip->SeedTemplate(n, qorsim::TemplateSlot{});
                step.results.push_back({"chip: the authenticated template removed", S_OK,
                                        "slot " + std::to_string(n)});
            }
        }
        // The host UUID comes from the chip's own configuration, which makes this template one of
        // this host's. Slot 9 carries kOtherHost instead, and that difference decides which of the
        // two should survive the reopening.
        chip->SeedTemplate(4, ChipTemplate(kErin, kRightThumb, chip->Config().hostUuid));
        step.results.push_back({"chip: a template of this host without a record", S_OK,
                                "slot 4, " + Who(Account(kErin), kRightThumb)});
    }
    const bool opened = m_unit.Open(&error);
    step.results.push_back({"reopen the device and attach", opened ? S_OK : E_FAIL, error});
    // A failed Open leaves no unit behind, so the database calls below have nothing to run on.
    if (!opened) {
        step.verdict = "the device could not be reopened";
        return step;
    }
    const HRESULT reopened = qorhost::OpenDatabase(m_unit.Unit(), m_database);
    const size_t records = Records();
    step.results.push_back({"OpenDatabase", reopened,
                            std::to_string(records) + " records, " +
                                std::to_string(m_unit.ChipTemplates()) + " templates on the chip"});
    // Going in there are 1 record (Bob's) and 2 templates (Erin's and Dave's). Coming out there
    // must be no record and one template, Dave's.
    Judge(step, reopened == S_OK && records == 0 && m_unit.ChipTemplates() == 1,
          "reconciled: the record without a template cleared, the template without a record "
          "deleted, the other host's template kept",
          "expected both sides reconciled and the other host's template kept");
    return step;
}

DemoStep Story::Erase() {
    DemoStep step = NewStep("Erase the database");
    const HRESULT erased = qorhost::EraseDatabase(m_unit.Unit(), m_database);
    step.results.push_back({"EraseDatabase", erased, ""});
    // The chip already held one template before this step, so the count checks that erasing the
    // database left it alone.
    Judge(step, erased == S_OK && m_unit.ChipTemplates() == 1,
          "erased; the other host's template is still on the chip",
          "expected the database erased and the other host's template kept");
    return step;
}

}  // namespace wbiohost::demo
