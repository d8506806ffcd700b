// fuzz_sample: a sample (a WINBIO_BIR: any bytes, its block table agreeing
// with its size or not) handed to the engine's AcceptSampleData directly, and
// the same sample as a driver's capture answer through FinishCapture and the
// sensor's PushDataToEngine, which hands it to the engine.
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver_session_ops.h"
#include "foundation/ioctl_codes.h"
#include "sample_script.h"
#include "support/adapter_tables.h"
#include "support/answering_driver.h"
#include "support/fuzz_folder.h"
#include "support/fuzz_input.h"
#include "support/typical_answers.h"

namespace {

constexpr size_t kCaptureHead = 20;  // WINBIO_CAPTURE_DATA up to the sample
constexpr uint32_t kBlockTable = sizeof(WINBIO_BIR);
constexpr uint32_t kHeaderSize = sizeof(WINBIO_BIR_HEADER);

struct SampleCase {
    WINBIO_BIR_PURPOSE purpose = 0;
    uint8_t flags = 0;
    uint8_t acceptStatus = 0;
    // The size the capture answer states for the sample. It may differ from sample.size(), the
    // real length, only when kSampleClaimSize is set.
    uint32_t claimedSize = 0;
    std::vector<uint8_t> sample;
};

SampleCase ReadCase(FuzzInput& input) {
    SampleCase c;
    c.purpose = input.Pick(kFuzzPurposes);
    c.flags = input.Byte();
    c.acceptStatus = input.Byte();
    const bool claims = (c.flags & kSampleClaimSize) != 0;
    // The claim is read before the sample, which takes all the rest of the input. Without the flag
    // no bytes are spent on it, and the true size is used below.
    const uint32_t claim = claims ? input.U32() : 0;
    c.sample = input.Bytes(input.Remaining());
    c.claimedSize = claims ? claim : static_cast<uint32_t>(c.sample.size());
    // Lays out a consistent block table: the header right after the table, then the standard data
    // block up to the end. A sample 100 bytes longer than table and header gets a data block of
    // 100 bytes. Only two of the four table entries are written; the other two keep the input's
    // bytes. The length test keeps the subtraction from wrapping below zero.
    if ((c.flags & kSampleFixBlocks) != 0 && c.sample.size() >= kBlockTable + kHeaderSize) {
        const auto size = static_cast<uint32_t>(c.sample.size());
        const uint32_t table[] = {kHeaderSize, kBlockTable, size - kBlockTable - kHeaderSize,
                                  kBlockTable + kHeaderSize};
        std::memcpy(c.sample.data(), table, sizeof(table));
    }
    return c;
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    std::memcpy(out.data() + at, &value, sizeof(value));
}

DriverAnswer Answer(const SampleCase& c, const WINPLAT_IO_REQUEST& request) {
    DriverAnswer answer;
    switch (request.IoControlCode) {
        case IOCTL_BIOMETRIC_CAPTURE_DATA:
            answer.bytes.assign(kCaptureHead, 0);
            // The total at offset 0 is true, while the sample size at 16 may be a false claim.
            // With a 50-byte sample and a claim of 1000 the first is 70 and the second 1000;
            // kSampleCountClaim then makes the returned byte count 1020 as well.
            PutU32(answer.bytes, 0, static_cast<uint32_t>(kCaptureHead + c.sample.size()));
            PutU32(answer.bytes, 8, WINBIO_SENSOR_ACCEPT);
            PutU32(answer.bytes, 16, c.claimedSize);
            answer.bytes.insert(answer.bytes.end(), c.sample.begin(), c.sample.end());
            if ((c.flags & kSampleCountClaim) != 0) {
                answer.reportWritten = false;
                answer.bytesReturned = static_cast<DWORD>(kCaptureHead + c.claimedSize);
            }
            break;
        case IOCTL_VENDOR_ACCEPTSAMPLE:
            answer.bytes = {c.acceptStatus};
            break;
        default:
            return TypicalAnswer(request);
    }
    return answer;
}

void AcceptDirectly(WINBIO_PIPELINE& pipeline, const SampleCase& c) {
    if (c.sample.empty()) {
        return;
    }
    // A buffer of exactly the sample's bytes, so a read past them is caught; the
    // size given is never more than the buffer holds, as the sensor guarantees.
    std::vector<uint8_t> buffer(c.sample);
    // A claim can shorten the size but never stretch it: of 50 bytes, a claim of 10 gives 10 and a
    // claim of 1000 gives 50.
    const SIZE_T size = (c.flags & kSampleClaimSize) != 0 && c.claimedSize < buffer.size()
                            ? c.claimedSize
                            : buffer.size();
    WINBIO_REJECT_DETAIL reject = 0;
    pipeline.EngineInterface->AcceptSampleData(
        &pipeline, reinterpret_cast<PWINBIO_BIR>(buffer.data()), size, c.purpose, &reject);
}

void CaptureAndPush(WINBIO_PIPELINE& pipeline, AnsweringDriver& driver, const SampleCase& c) {
    const WINBIO_SENSOR_INTERFACE& sensor = *pipeline.SensorInterface;
    LPOVERLAPPED overlapped = nullptr;
    if (FAILED(sensor.StartCapture(&pipeline, c.purpose, &overlapped))) {
        return;
    }
    driver.CompleteHeld();
    WINBIO_REJECT_DETAIL reject = 0;
    // The result isn't checked, so push and export also run after a failed or rejected capture,
    // and the sensor has to cope with having no usable sample.
    sensor.FinishCapture(&pipeline, &reject);
    sensor.PushDataToEngine(&pipeline, c.purpose, WINBIO_DATA_FLAG_RAW, &reject);
    PWINBIO_BIR exported = nullptr;
    SIZE_T exportedSize = 0;
    sensor.ExportSensorData(&pipeline, &exported, &exportedSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzFolder();
    FuzzInput input(data, size);
    const SampleCase c = ReadCase(input);
    AnsweringDriver driver([&c](const WINPLAT_IO_REQUEST& request) { return Answer(c, request); });
    WINBIO_PIPELINE pipeline{};
    pipeline.SensorHandle = driver.Handle();
    pipeline.EngineHandle = INVALID_HANDLE_VALUE;  // as the service hands it over
    pipeline.StorageHandle = INVALID_HANDLE_VALUE;
    pipeline.SensorInterface = &SensorTable();
    pipeline.EngineInterface = &EngineTable();
    // The engine is attached only if the sensor's Attach succeeded. Either context may therefore
    // be missing afterwards, so the cleanup tests each by itself, engine before sensor.
    if (SUCCEEDED(SensorTable().Attach(&pipeline)) && SUCCEEDED(EngineTable().Attach(&pipeline))) {
        SensorTable().Activate(&pipeline);
        EngineTable().Activate(&pipeline);
        AcceptDirectly(pipeline, c);
        CaptureAndPush(pipeline, driver, c);
    }
    if (pipeline.EngineContext != nullptr) {
        EngineTable().Detach(&pipeline);
    }
    if (pipeline.SensorContext != nullptr) {
        SensorTable().Detach(&pipeline);
    }
    ForgetLogSinks();
    return 0;
}
