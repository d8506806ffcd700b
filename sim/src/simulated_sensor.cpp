/*
 * Forwards the calls of the public sensor object to one shared device, which holds the chip, the
 * queues, the faults and the journal; no other state is kept here. Both constructors create the
 * device and then start it, and the destructor shuts it down. Finger events become scripted
 * captures handed to the device, where they are matched with waiting capture requests. The
 * expected authentication value is the exception: it is computed directly from the configured key.
 */
#include "sim/simulated_sensor.h"

#include "authentication.h"
#include "sim_device.h"

namespace qorsim {

// The device derives from enable_shared_from_this, so it needs a shared owner. Another holder of
// the pointer can keep it alive after the sensor object is gone.
struct SimulatedSensor::Impl {
    std::shared_ptr<detail::SimDevice> device;
};

SimulatedSensor::SimulatedSensor(SimConfig config) : m_impl(std::make_unique<Impl>()) {
    m_impl->device = std::make_shared<detail::SimDevice>(std::move(config));
    m_impl->device->Start();
}

SimulatedSensor::SimulatedSensor(SimConfig config, std::vector<TemplateSlot> slots, SlotStore store)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->device =
        std::make_shared<detail::SimDevice>(std::move(config), std::move(slots), std::move(store));
    m_impl->device->Start();
}

// Shutdown is called explicitly because dropping this pointer need not destroy the device. It
// joins the worker and ends the requests still queued with ERROR_OPERATION_ABORTED.
SimulatedSensor::~SimulatedSensor() {
    m_impl->device->Shutdown();
}

HANDLE SimulatedSensor::Open() {
    return m_impl->device->Open();
}

void SimulatedSensor::Touch(uint32_t finger) {
    m_impl->device->Present({{CaptureKind::Good, finger}});
}

void SimulatedSensor::PresentBadCapture() {
    m_impl->device->Present({{CaptureKind::Bad, 0}});
}

void SimulatedSensor::PresentNoData() {
    m_impl->device->Present({{CaptureKind::NoData, 0}});
}

// Each pairing uses up one entry, so a script of three entries can answer three capture requests.
void SimulatedSensor::QueueCaptures(const std::vector<ScriptedCapture>& script) {
    m_impl->device->Present(script);
}

void SimulatedSensor::LiftFinger() {
    m_impl->device->Lift();
}

bool SimulatedSensor::WaitForPendingCapture(std::chrono::milliseconds timeout) {
    return m_impl->device->WaitForPendingCapture(timeout);
}

bool SimulatedSensor::WaitForHeldCompletion(std::chrono::milliseconds timeout) {
    return m_impl->device->WaitForHeldCompletion(timeout);
}

DWORD SimulatedSensor::SeedTemplate(size_t slot, const TemplateSlot& entry) {
    return m_impl->device->SeedTemplate(slot, entry);
}

std::vector<TemplateSlot> SimulatedSensor::Templates() const {
    return m_impl->device->Templates();
}

void SimulatedSensor::OverrideNextStatus(DWORD code, uint8_t status) {
    m_impl->device->OverrideNextStatus(code, status);
}

std::optional<EnrollmentState> SimulatedSensor::CurrentEnrollment() const {
    return m_impl->device->CurrentEnrollment();
}

// Sends no request: the value depends only on the device key, the nonce and the identity, so
// calling it neither consumes an armed fault nor changes the chip.
std::array<uint8_t, 32> SimulatedSensor::ExpectedAuthentication(
    const uint8_t* nonce, size_t nonceSize, const IdentityValue& secureId) const {
    return detail::AuthenticationValue(Config().deviceKey, nonce, nonceSize, secureId);
}

void SimulatedSensor::FailNext(DWORD code, DWORD win32Error, uint32_t count) {
    m_impl->device->FailNext(code, win32Error, count);
}

void SimulatedSensor::AnswerShort(DWORD code, DWORD bytes, uint32_t count) {
    m_impl->device->AnswerShort(code, bytes, count);
}

void SimulatedSensor::FailRequest(uint32_t n, DWORD win32Error) {
    m_impl->device->FailRequest(n, win32Error);
}

void SimulatedSensor::AnswerRequestShort(uint32_t n, DWORD bytes) {
    m_impl->device->AnswerRequestShort(n, bytes);
}

void SimulatedSensor::ReportLarger(DWORD code, DWORD bytes, uint32_t count) {
    m_impl->device->ReportLarger(code, bytes, count);
}

void SimulatedSensor::CompleteLater(DWORD code, std::chrono::milliseconds delay, uint32_t count) {
    m_impl->device->CompleteLater(code, delay, count);
}

std::vector<JournalEntry> SimulatedSensor::Journal() const {
    return m_impl->device->Journal();
}

size_t SimulatedSensor::CountRequests(DWORD code) const {
    return m_impl->device->CountRequests(code);
}

void SimulatedSensor::ClearJournal() {
    m_impl->device->ClearJournal();
}

// The reference points into the device and must not outlive it. The configuration is const there,
// so reading it needs no lock.
const SimConfig& SimulatedSensor::Config() const {
    return m_impl->device->Config();
}

}  // namespace qorsim
