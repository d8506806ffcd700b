// The capture cycle against the simulated sensor: the status byte, the room
// question once per activation, the format chosen once per Attach, and a new
// capture buffer after Deactivate.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "foundation/ioctl_codes.h"
#include "sensor_log.h"
#include "sim_pipeline.h"

namespace {

// What is presented to the sensor and what must follow: the result and reject detail of
// FinishCapture, then the result of a push to the engine.
struct Presentation {
    const char* name;
    std::function<void(qorsim::SimulatedSensor&)> present;
    HRESULT finish;
    WINBIO_REJECT_DETAIL reject;
    HRESULT push;
};

void PrintTo(const Presentation& c, std::ostream* os) {
    *os << c.name;
}

// The push does not repeat the FinishCapture result. After NoData the capture ends with
// WINBIO_E_NO_CAPTURE_DATA, but the push reports WINBIO_E_BAD_CAPTURE.
const Presentation kPresentations[] = {
    {"GoodFinger", [](qorsim::SimulatedSensor& s) { s.Touch(4); }, S_OK, 0, S_OK},
    {"BadCapture", [](qorsim::SimulatedSensor& s) { s.PresentBadCapture(); }, WINBIO_E_BAD_CAPTURE,
     WINBIO_FP_POOR_QUALITY, WINBIO_E_BAD_CAPTURE},
    {"NoData", [](qorsim::SimulatedSensor& s) { s.PresentNoData(); }, WINBIO_E_NO_CAPTURE_DATA,
     WINBIO_FP_POOR_QUALITY, WINBIO_E_BAD_CAPTURE},
};

// SimPipelineTest is already a test fixture, so the parameter comes in through WithParamInterface
// rather than a second fixture base.
class SimCaptureStatus : public SimPipelineTest,
                         public ::testing::WithParamInterface<Presentation> {};

TEST_P(SimCaptureStatus, JudgesTheStatusByteAndGuardsTheEngine) {
    const Presentation& c = GetParam();
    WINBIO_REJECT_DETAIL reject = 0;
    EXPECT_EQ(Capture(c.present, reject), c.finish);
    EXPECT_EQ(reject, c.reject);

    // Preset to a value no case expects, so the check below proves that the push writes the detail
    // itself, including the 0 for a good finger.
    WINBIO_REJECT_DETAIL pushReject = 0xA5;
    EXPECT_EQ(t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_IDENTIFY, WINBIO_DATA_FLAG_RAW,
                                   &pushReject),
              c.push);
    EXPECT_EQ(pushReject, c.reject);
    // The engine may see data only from a good capture; a refused push must end before reaching
    // it.
    EXPECT_EQ(engine.acceptCalls.size(), c.push == S_OK ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Presentations, SimCaptureStatus, ::testing::ValuesIn(kPresentations),
                         [](const auto& info) { return std::string(info.param.name); });

using SimCaptureCycle = SimPipelineTest;

TEST_F(SimCaptureCycle, APendingCaptureIsCompletedFromTheSimulatorsThread) {
    LPOVERLAPPED overlapped = nullptr;
    ASSERT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped), S_OK);
    ASSERT_NE(overlapped, nullptr);
    // Waits until the request has reached the simulator, so that the touch below completes a
    // pending capture. kHangGuard bounds the wait.
    ASSERT_TRUE(sim().WaitForPendingCapture(kHangGuard));
    // A zero timeout only polls the event: it must still be unsignalled while no finger is
    // present.
    EXPECT_EQ(WaitForSingleObject(overlapped->hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    sim().Touch(7);
    // The service's wait on the lent OVERLAPPED ends when the simulator completes it.
    ASSERT_EQ(WaitForSingleObject(overlapped->hEvent, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    // The filler shows that FinishCapture sets the detail to 0 on success instead of leaving it
    // alone.
    WINBIO_REJECT_DETAIL reject = 0xA5;
    EXPECT_EQ(t().FinishCapture(pipeline.get(), &reject), S_OK);
    EXPECT_EQ(reject, 0u);

    PWINBIO_BIR sample = nullptr;
    SIZE_T size = 0;
    ASSERT_EQ(t().ExportSensorData(pipeline.get(), &sample, &size), S_OK);
    EXPECT_EQ(size, 137u);
    // The exported sample is the BIR the simulator built: standard block at 80.
    EXPECT_EQ(sample->StandardDataBlock.Offset, 80u);
}

TEST_F(SimCaptureCycle, TheRoomQuestionIsAskedOncePerActivation) {
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(t().Activate(pipeline.get()), S_OK);
    EXPECT_EQ(CaptureFinger(reject, WINBIO_PURPOSE_ENROLL), S_OK);
    EXPECT_EQ(CaptureFinger(reject, WINBIO_PURPOSE_ENROLL), S_OK);
    EXPECT_EQ(sim().CountRequests(IOCTL_VENDOR_ISFULLTEMPLATERECORD), 1u);

    // A new Activate is enough to make the question due again, even without a Deactivate in
    // between. The count therefore goes from 1 to 2.
    ASSERT_EQ(t().Activate(pipeline.get()), S_OK);
    EXPECT_EQ(CaptureFinger(reject, WINBIO_PURPOSE_ENROLL), S_OK);
    EXPECT_EQ(sim().CountRequests(IOCTL_VENDOR_ISFULLTEMPLATERECORD), 2u);
}

TEST_F(SimCaptureCycle, AFullChipEndsTheFirstEnrollmentCaptureOnly) {
    // Occupies every slot the simulator is configured with, so the chip has no room left for an
    // enrollment.
    for (size_t slot = 0; slot < sim().Config().slotCount; ++slot) {
        qorsim::TemplateSlot entry;
        entry.inUse = true;
        entry.subFactor = 1;
        entry.finger = 100 + static_cast<uint32_t>(slot);
        sim().SeedTemplate(slot, entry);
    }
    const SensorLogReader log;
    WINBIO_REJECT_DETAIL reject = 0;
    EXPECT_EQ(CaptureFinger(reject, WINBIO_PURPOSE_ENROLL), WINBIO_E_DATABASE_FULL);
    // The finger itself was read well, so the failure carries no reject detail.
    EXPECT_EQ(reject, 0u);
    // The question was already answered in this activation and is not repeated, so this capture
    // succeeds although the chip is still full. The count below stays at 1.
    EXPECT_EQ(CaptureFinger(reject, WINBIO_PURPOSE_ENROLL), S_OK);
    EXPECT_EQ(sim().CountRequests(IOCTL_VENDOR_ISFULLTEMPLATERECORD), 1u);
    const std::vector<std::string> messages = log.Messages("SensorAdapterFinishCapture");
    // The logged value is the chip's answer, where 0 stands for no room.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "uTemplateFull:0"), messages.end());
}

TEST_F(SimCaptureCycle, TheQuestionWaitsForAGoodEnrollmentCapture) {
    WINBIO_REJECT_DETAIL reject = 0;
    // A bad capture ends before the room question, so the count is still 0 afterwards.
    EXPECT_EQ(Capture([](qorsim::SimulatedSensor& s) { s.PresentBadCapture(); }, reject,
                      WINBIO_PURPOSE_ENROLL),
              WINBIO_E_BAD_CAPTURE);
    EXPECT_EQ(sim().CountRequests(IOCTL_VENDOR_ISFULLTEMPLATERECORD), 0u);

    // The capture is good this time, but the question fails, and its error becomes the result of
    // FinishCapture.
    sim().FailNext(IOCTL_VENDOR_ISFULLTEMPLATERECORD, ERROR_GEN_FAILURE);
    EXPECT_EQ(CaptureFinger(reject, WINBIO_PURPOSE_ENROLL), WINBIO_E_DEVICE_FAILURE);
    // A refused question is asked again; an unwritten answer keeps its preset: room.
    sim().AnswerShort(IOCTL_VENDOR_ISFULLTEMPLATERECORD, 0);
    EXPECT_EQ(CaptureFinger(reject, WINBIO_PURPOSE_ENROLL), S_OK);
    EXPECT_EQ(CaptureFinger(reject, WINBIO_PURPOSE_ENROLL), S_OK);
    // The refused question and the one answered with no bytes make two. The last capture asks
    // nothing, because the second question counted as answered.
    EXPECT_EQ(sim().CountRequests(IOCTL_VENDOR_ISFULLTEMPLATERECORD), 2u);
}

TEST_F(SimCaptureCycle, OnlyEnrollCapturesAskForRoom) {
    WINBIO_REJECT_DETAIL reject = 0;
    // The two ENROLL_FOR purposes belong here as well: only WINBIO_PURPOSE_ENROLL itself triggers
    // the question.
    for (WINBIO_BIR_PURPOSE purpose :
         {WINBIO_PURPOSE_VERIFY, WINBIO_PURPOSE_IDENTIFY, WINBIO_PURPOSE_ENROLL_FOR_VERIFICATION,
          WINBIO_PURPOSE_ENROLL_FOR_IDENTIFICATION}) {
        EXPECT_EQ(CaptureFinger(reject, purpose), S_OK);
    }
    EXPECT_EQ(sim().CountRequests(IOCTL_VENDOR_ISFULLTEMPLATERECORD), 0u);
}

TEST_F(SimCaptureCycle, TheFormatIsChosenOncePerAttach) {
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(CaptureFinger(reject), S_OK);
    ASSERT_EQ(CaptureFinger(reject), S_OK);
    // Deactivate and Activate renew the capture buffer and the room question, but not the format,
    // which belongs to the attachment.
    ASSERT_EQ(t().Deactivate(pipeline.get()), S_OK);
    ASSERT_EQ(t().Activate(pipeline.get()), S_OK);
    ASSERT_EQ(CaptureFinger(reject), S_OK);

    EXPECT_EQ(engine.preferredCalls, 1);
    EXPECT_EQ(sim().CountRequests(IOCTL_BIOMETRIC_GET_ATTRIBUTES), 1u);
    // All three captures reached the sensor, so the single attribute request above is not due to
    // captures that never ran.
    EXPECT_EQ(sim().CountRequests(IOCTL_BIOMETRIC_CAPTURE_DATA), 3u);
}

TEST_F(SimCaptureCycle, TheFormatStaysChosenAfterTheAttributesFail) {
    // Fails only the next attribute request. The engine has been asked for its format by then,
    // which is why preferredCalls stays at 1 below.
    sim().FailNext(IOCTL_BIOMETRIC_GET_ATTRIBUTES, ERROR_GEN_FAILURE);
    LPOVERLAPPED overlapped = nullptr;
    EXPECT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped),
              WINBIO_E_DEVICE_FAILURE);
    // A failed start lends no OVERLAPPED, so the caller has nothing to wait on.
    EXPECT_EQ(overlapped, nullptr);

    // The engine's format is kept: neither the engine nor the sensor is asked again.
    WINBIO_REJECT_DETAIL reject = 0;
    EXPECT_EQ(CaptureFinger(reject), S_OK);
    EXPECT_EQ(engine.preferredCalls, 1);
    EXPECT_EQ(sim().CountRequests(IOCTL_BIOMETRIC_GET_ATTRIBUTES), 1u);
}

TEST_F(SimCaptureCycle, DeactivateThenStartCaptureAllocatesANewBuffer) {
    const SensorLogReader log;
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(CaptureFinger(reject), S_OK);
    // The second capture reuses the buffer of the first and adds no allocation line.
    ASSERT_EQ(CaptureFinger(reject), S_OK);
    ASSERT_EQ(t().Deactivate(pipeline.get()), S_OK);
    ASSERT_EQ(t().Activate(pipeline.get()), S_OK);
    ASSERT_EQ(CaptureFinger(reject), S_OK);

    const std::vector<std::string> messages = log.Messages("SensorAdapterStartCapture");
    // Three captures give two allocations: one for the first capture and one for the capture after
    // Deactivate.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "m_CaptureData is NULL need to alloc"),
              2);
}

}  // namespace
