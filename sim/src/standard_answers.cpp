/*
 * Builds the byte answers to the attribute, reset, status and secure-connection requests. Each
 * function fills a platform structure that starts out zeroed and returns its bytes in a vector the
 * caller owns. There is no shared state, so equal arguments give equal bytes. The
 * secure-connection answer is the one whose length the caller chooses, with generated bytes after
 * its head.
 */
#include "standard_answers.h"

#include <cstring>
#include <string_view>

#include "foundation/messages.h"

namespace qorsim::detail {
namespace {

constexpr WINBIO_SENSOR_SUBTYPE kSensorSubtypeTouch = 2;
constexpr WINBIO_CAPABILITIES kCapabilitySensor = 0x1;
constexpr WINBIO_CAPABILITIES kCapabilityMatching = 0x2;
constexpr WINBIO_CAPABILITIES kCapabilityDatabase = 0x4;
constexpr WINBIO_CAPABILITIES kCapabilitySecureSensor = 0x400;

// Copies at most 255 characters and writes no terminator, so the field must be zeroed beforehand,
// as the memset in AttributesAnswer does. Each char is widened on its own, which is correct for
// ASCII text only.
void PutWide(WBF_WCHAR (&field)[256], std::string_view text) {
    for (size_t i = 0; i < text.size() && i + 1 < 256; ++i) {
        field[i] = static_cast<WBF_WCHAR>(text[i]);
    }
}

// Copies the object representation, padding included, so T must be trivially copyable.
template <typename T>
std::vector<uint8_t> Bytes(const T& value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

}  // namespace

std::vector<uint8_t> AttributesAnswer(const SimConfig& config) {
    WINBIO_SENSOR_ATTRIBUTES attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    attributes.PayloadSize = sizeof(attributes);
    attributes.WinBioHresult = S_OK;
    attributes.WbdiVersion = {1, 0};
    attributes.SensorType = WINBIO_TYPE_FINGERPRINT;
    attributes.SensorSubType = kSensorSubtypeTouch;
    attributes.Capabilities =
        kCapabilitySensor | kCapabilityMatching | kCapabilityDatabase | kCapabilitySecureSensor;
    PutWide(attributes.ManufacturerName, "Velmora");
    PutWide(attributes.ModelName, "Simulated match-on-chip sensor");
    PutWide(attributes.SerialNumber, "SIM-000001");
    attributes.FirmwareVersion = {1, 0};
    // With no formats configured the count is 0 and the single entry stays zero.
    attributes.SupportedFormatEntries = static_cast<DWORD>(config.supportedFormats.size());
    if (!config.supportedFormats.empty()) {
        attributes.SupportedFormat[0] = config.supportedFormats.front();
    }
    return Bytes(attributes);
}

std::vector<uint8_t> ResetAnswer() {
    WINBIO_BLANK_PAYLOAD answer{};
    answer.PayloadSize = sizeof(answer);
    answer.WinBioHresult = S_OK;
    return Bytes(answer);
}

std::vector<uint8_t> SensorStatusAnswer() {
    WINBIO_DIAGNOSTICS answer;
    std::memset(&answer, 0, sizeof(answer));
    answer.PayloadSize = sizeof(answer);
    answer.WinBioHresult = S_OK;
    answer.SensorStatus = WINBIO_SENSOR_READY;
    answer.VendorDiagnostics.Size = 0;
    return Bytes(answer);
}

std::vector<uint8_t> ConnectionDataAnswer(const WINBIO_SECURE_CONNECTION_PARAMS& params,
                                          uint32_t size, const DeviceKey& key) {
    constexpr uint32_t kHead = sizeof(WINBIO_SECURE_CONNECTION_DATA);
    std::vector<uint8_t> answer(size, 0);
    // A size too small for the head yields that many zero bytes. Returning here also keeps the
    // unsigned subtraction below from wrapping.
    if (size < kHead) {
        return answer;
    }
    // The certificates share the room after the head: the model certificate takes
    // what the two intermediate ones leave.
    const uint32_t room = size - kHead;
    // The three sizes add up to the room. A room of 3300 gives 1024 to each intermediate
    // certificate and 1252 to the model one; a room of 3071 goes entirely to the model
    // certificate.
    const uint32_t intermediate = room >= 3 * 1024 ? 1024 : 0;
    WINBIO_SECURE_CONNECTION_DATA head{};
    head.Size = size;
    head.Version = params.Version;
    head.Flags = params.Flags;
    head.ModelCertificateSize = room - 2 * intermediate;
    head.IntermediateCA1Size = intermediate;
    head.IntermediateCA2Size = intermediate;
    std::memcpy(answer.data(), &head, sizeof(head));
    // Certificate bytes: the device key repeated, so that answers differ per device.
    for (uint32_t i = 0; i < room; ++i) {
        // Mixing in the low byte of the index keeps the repeats of the key from looking alike:
        // with a 32-byte key, byte 33 is key[1] ^ 33.
        answer[kHead + i] = static_cast<uint8_t>(key[i % key.size()] ^ (i & 0xFF));
    }
    return answer;
}

}  // namespace qorsim::detail
