// The capture request as the driver sees it, the OVERLAPPED the service waits
// on, the exported copy and the hand-over to the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ostream>
#include <thread>

#include "foundation/messages.h"
#include "scripted_capture.h"
#include "sensor_log.h"

namespace {

// Drives single captures through the sensor adapter's table against a scripted driver and a
// recording engine. A capture runs from StartCapture through FinishCapture to ExportSensorData or
// PushDataToEngine, and the tests check what each stage leaves behind for the next. Two things are
// tracked apart: the capture state, which Activate clears, and the buffer, which outlives Activate
// but not Deactivate. The last tests end a capture that the driver still holds.
bool AllZero(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

using CaptureFlow = ScriptedCaptureTest;

// Two captures with different purposes are needed: the first dirties the buffer, and the second
// shows that both the purpose and the buffer are set afresh for each request.
TEST_F(CaptureFlow, SendsTheCaptureParametersIntoAClearedBuffer) {
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(CaptureAnswer({}), reject, WINBIO_PURPOSE_VERIFY), S_OK);
    ASSERT_EQ(Capture(CaptureAnswer({}), reject, WINBIO_PURPOSE_ENROLL_FOR_IDENTIFICATION), S_OK);

    const std::vector<RecordedRequest> sent = driver.Requests(IOCTL_BIOMETRIC_CAPTURE_DATA);
    ASSERT_EQ(sent.size(), 2u);
    const WINBIO_CAPTURE_PARAMETERS expected = MakeCaptureParameters(
        WINBIO_PURPOSE_ENROLL_FOR_IDENTIFICATION,
        {WINBIO_ANSI_381_FORMAT_OWNER, WINBIO_ANSI_381_FORMAT_TYPE}, engine.preferredVendorFormat);
    EXPECT_EQ(sent[1].input, BytesOf(expected));
    // Fixed offsets check the layout independently of the helper that built the expected bytes:
    // the purpose sits at byte 4 and the flags at byte 28.
    EXPECT_EQ(sent[1].input[28], WINBIO_DATA_FLAG_RAW);
    EXPECT_EQ(sent[0].input[4], WINBIO_PURPOSE_VERIFY);
    EXPECT_EQ(sent[1].outputSize, 161u);
    EXPECT_TRUE(sent[1].overlapped);
    // The second capture reuses the buffer the first one filled, cleared.
    EXPECT_TRUE(AllZero(sent[1].outputBefore));
}

TEST_F(CaptureFlow, TheServiceWaitsOnTheLentOverlappedsEvent) {
    driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA, DriverReply::Hold());
    LPOVERLAPPED overlapped = nullptr;
    ASSERT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_IDENTIFY, &overlapped), S_OK);
    ASSERT_NE(overlapped, nullptr);
    ASSERT_NE(overlapped->hEvent, nullptr);
    // A zero timeout polls the event without blocking, so it shows unsignalled now and signalled
    // once the held request completes.
    EXPECT_EQ(WaitForSingleObject(overlapped->hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    ASSERT_TRUE(driver.CompleteHeld(DriverReply::Ok(CaptureAnswer({}))));
    EXPECT_EQ(WaitForSingleObject(overlapped->hEvent, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    WINBIO_REJECT_DETAIL reject = 0xA5;
    EXPECT_EQ(t().FinishCapture(pipeline.get(), &reject), S_OK);
    EXPECT_EQ(reject, 0u);
}

// The service holds the capture's event and may set it itself. That ends
// GetOverlappedResult's wait while the capture still runs; FinishCapture must
// go on waiting for the capture rather than judge an empty buffer.
TEST_F(CaptureFlow, FinishCaptureWaitsPastAnEventSetBySomeoneElse) {
    driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA, DriverReply::Hold());
    LPOVERLAPPED overlapped = nullptr;
    ASSERT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_IDENTIFY, &overlapped), S_OK);
    ASSERT_NE(overlapped, nullptr);
    ASSERT_TRUE(SetEvent(overlapped->hEvent));
    // The capture completes once FinishCapture has taken the stray signal for
    // what it is (the event reset), or after a while if it never does.
    const HANDLE event = overlapped->hEvent;
    std::thread driverThread([&] {
        for (int tries = 0; tries < 10000; ++tries) {
            if (WaitForSingleObject(event, 0) == WAIT_TIMEOUT) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        driver.CompleteHeld(DriverReply::Ok(CaptureAnswer({0, 80, 100, 0x22})));
    });
    WINBIO_REJECT_DETAIL reject = 0xA5;
    const HRESULT finished = t().FinishCapture(pipeline.get(), &reject);
    driverThread.join();

    EXPECT_EQ(finished, S_OK);
    EXPECT_EQ(reject, 0u);
    PWINBIO_BIR sample = nullptr;
    SIZE_T sampleSize = 0;
    ASSERT_EQ(t().ExportSensorData(pipeline.get(), &sample, &sampleSize), S_OK);
    EXPECT_EQ(sampleSize, 100u);
}

// The adapter's own requests are waited for before its slot returns: none may
// queue a completion packet to a port the service bound the handle to (it
// would point at an OVERLAPPED gone or reused). Only the capture, whose
// OVERLAPPED the service waits on, is left to the service's port.
TEST_F(CaptureFlow, OnlyTheCaptureQueuesACompletionPacket) {
    driver.Answer(IOCTL_BIOMETRIC_GET_SENSOR_STATUS, DriverReply::Ok(std::vector<uint8_t>(20, 0)));
    driver.Answer(IOCTL_BIOMETRIC_RESET, DriverReply::Ok(std::vector<uint8_t>(8, 0)));
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(CaptureAnswer({}), reject, WINBIO_PURPOSE_ENROLL), S_OK);
    WINBIO_SENSOR_STATUS status = 0;
    t().QueryStatus(pipeline.get(), &status);
    t().Reset(pipeline.get());

    const std::vector<RecordedRequest> sent = driver.Requests();
    ASSERT_GE(driver.Count(IOCTL_BIOMETRIC_CAPTURE_DATA), 1u);
    ASSERT_GE(driver.Count(IOCTL_VENDOR_ISFULLTEMPLATERECORD), 1u);
    ASSERT_GE(driver.Count(IOCTL_BIOMETRIC_GET_SENSOR_STATUS), 1u);
    for (const RecordedRequest& request : sent) {
        SCOPED_TRACE(request.code);
        EXPECT_TRUE(request.overlapped) << "the handle is opened for overlapped I/O";
        EXPECT_EQ(request.queuesCompletionPacket, request.code == IOCTL_BIOMETRIC_CAPTURE_DATA);
    }
}

TEST_F(CaptureFlow, ExportLendsTheSameCopyEachTime) {
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(CaptureAnswer({0, 80, 137, 0x11}), reject), S_OK);
    PWINBIO_BIR first = nullptr;
    SIZE_T firstSize = 0;
    ASSERT_EQ(t().ExportSensorData(pipeline.get(), &first, &firstSize), S_OK);

    // A bad capture is exported all the same: the status is not consulted.
    ASSERT_EQ(Capture(CaptureAnswer({1, 80, 100, 0x22}), reject), WINBIO_E_BAD_CAPTURE);
    PWINBIO_BIR second = nullptr;
    SIZE_T secondSize = 0;
    ASSERT_EQ(t().ExportSensorData(pipeline.get(), &second, &secondSize), S_OK);

    // The second export overwrites what the first one lent, so a caller that still needs the
    // earlier sample must copy it before exporting again.
    EXPECT_EQ(second, first);
    EXPECT_EQ(firstSize, 137u);
    EXPECT_EQ(secondSize, 100u);
    // Byte 99 is the last of the 100-byte sample. It comes from buffer byte 20 + 99 = 119, well
    // before the status byte at 20 + 80 + 56 = 156.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(second)[99], 0x22);
}

TEST_F(CaptureFlow, PushReturnsTheEnginesAnswerUnchanged) {
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(CaptureAnswer({}), reject), S_OK);
    // The adapter itself gives WINBIO_E_BAD_CAPTURE for a bad status, but with
    // WINBIO_FP_POOR_QUALITY. The different reject detail proves that this answer came from the
    // engine.
    engine.acceptResult = WINBIO_E_BAD_CAPTURE;
    engine.acceptRejectDetail = WINBIO_FP_TOO_LEFT;

    // The low byte of Purpose reaches the engine; Flags do not.
    EXPECT_EQ(t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_ENROLL, 0xFF, &reject),
              WINBIO_E_BAD_CAPTURE);
    EXPECT_EQ(reject, static_cast<ULONG>(WINBIO_FP_TOO_LEFT));
    ASSERT_EQ(engine.acceptCalls.size(), 1u);
    EXPECT_EQ(engine.acceptCalls[0].purpose, WINBIO_PURPOSE_ENROLL);
    EXPECT_EQ(engine.acceptCalls[0].size, 137u);
}

TEST_F(CaptureFlow, PushNeedsAnEngineWithAcceptSampleData) {
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(CaptureAnswer({}), reject), S_OK);

    // Changing a copy leaves the engine's own table whole. The pipeline points at this local only
    // until the null assignment below.
    WINBIO_ENGINE_INTERFACE partial = *engine.Table();
    partial.AcceptSampleData = nullptr;
    pipeline->EngineInterface = &partial;
    // A good capture is waiting, so the errors can come only from the engine lookup: E_NOTIMPL for
    // a missing method, E_POINTER for a missing table.
    EXPECT_EQ(t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_VERIFY, 0, &reject), E_NOTIMPL);
    pipeline->EngineInterface = nullptr;
    EXPECT_EQ(t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_VERIFY, 0, &reject), E_POINTER);
    EXPECT_TRUE(engine.acceptCalls.empty());
}

TEST_F(CaptureFlow, ActivateForgetsTheCaptureButKeepsTheBuffer) {
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(CaptureAnswer({}), reject), S_OK);
    ASSERT_EQ(t().Activate(pipeline.get()), S_OK);

    EXPECT_EQ(t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_VERIFY, 0, &reject),
              WINBIO_E_NO_CAPTURE_DATA);
    // Export does not look at the capture state: the buffer still holds the sample.
    PWINBIO_BIR sample = nullptr;
    SIZE_T size = 0;
    EXPECT_EQ(t().ExportSensorData(pipeline.get(), &sample, &size), S_OK);
    EXPECT_EQ(size, 137u);
}

TEST_F(CaptureFlow, DeactivateReleasesTheBufferAndTheNextCaptureAllocatesAnew) {
    const SensorLogReader log;
    WINBIO_REJECT_DETAIL reject = 0;
    ASSERT_EQ(Capture(CaptureAnswer({}), reject), S_OK);
    ASSERT_EQ(Capture(CaptureAnswer({}), reject), S_OK);
    ASSERT_EQ(t().Deactivate(pipeline.get()), S_OK);

    // Without a buffer there is nothing to finish, export or push, and no wait.
    EXPECT_EQ(t().FinishCapture(pipeline.get(), &reject), WINBIO_E_NO_CAPTURE_DATA);
    PWINBIO_BIR sample = nullptr;
    SIZE_T size = 0;
    EXPECT_EQ(t().ExportSensorData(pipeline.get(), &sample, &size), WINBIO_E_NO_CAPTURE_DATA);
    EXPECT_EQ(t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_VERIFY, 0, &reject),
              WINBIO_E_NO_CAPTURE_DATA);

    ASSERT_EQ(t().Activate(pipeline.get()), S_OK);
    ASSERT_EQ(Capture(CaptureAnswer({}), reject), S_OK);
    const std::vector<std::string> messages = log.Messages("SensorAdapterStartCapture");
    // Three captures ran but only two allocated: the first, and the one after Deactivate. The
    // second reused the existing buffer.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "m_CaptureData is NULL need to alloc"),
              2);
    EXPECT_TRUE(AllZero(driver.Requests(IOCTL_BIOMETRIC_CAPTURE_DATA).back().outputBefore));
}

TEST_F(CaptureFlow, CancelWithNothingOutstandingSucceeds) {
    EXPECT_EQ(t().Cancel(pipeline.get()), S_OK);
}

TEST_F(CaptureFlow, CancelEndsAnOutstandingCapture) {
    driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA, DriverReply::Hold());
    LPOVERLAPPED overlapped = nullptr;
    ASSERT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped), S_OK);

    EXPECT_EQ(t().Cancel(pipeline.get()), S_OK);
    WINBIO_REJECT_DETAIL reject = 0xA5;
    // The held request is never completed by the script, so FinishCapture depends on Cancel having
    // ended it. This call also collects the cancelled request.
    EXPECT_EQ(t().FinishCapture(pipeline.get(), &reject), WINBIO_E_CANCELED);
    EXPECT_EQ(reject, 0u);
    EXPECT_EQ(driver.HeldCount(), 0u);
    // A cancelled capture is no completed capture.
    EXPECT_EQ(t().PushDataToEngine(pipeline.get(), WINBIO_PURPOSE_VERIFY, 0, &reject),
              WINBIO_E_NO_CAPTURE_DATA);
}

// Outside the service's order: the capture is still in the driver. It is ended
// before the buffer or the context goes, so the driver never writes freed memory.
struct EndingCall {
    const char* name;
    // A plain function pointer, so the lambdas in the case list must not capture anything; the
    // table and pipeline are passed in.
    HRESULT (*call)(const WINBIO_SENSOR_INTERFACE&, PWINBIO_PIPELINE);
};

// GoogleTest finds this through the argument's namespace, so it must stay beside EndingCall.
void PrintTo(const EndingCall& c, std::ostream* os) {
    *os << c.name;
}

class EndDuringCapture : public ScriptedCaptureTest,
                         public ::testing::WithParamInterface<EndingCall> {};

TEST_P(EndDuringCapture, CancelsAndWaitsForTheCaptureFirst) {
    driver.Answer(IOCTL_BIOMETRIC_CAPTURE_DATA, DriverReply::Hold());
    LPOVERLAPPED overlapped = nullptr;
    ASSERT_EQ(t().StartCapture(pipeline.get(), WINBIO_PURPOSE_VERIFY, &overlapped), S_OK);
    // Without this check the final count of zero would also pass if no capture had ever reached
    // the driver.
    ASSERT_EQ(driver.HeldCount(), 1u);

    EXPECT_EQ(GetParam().call(t(), pipeline.get()), S_OK);
    EXPECT_EQ(driver.HeldCount(), 0u);
}

// The case name ends the test name, as in
// Slots/EndDuringCapture.CancelsAndWaitsForTheCaptureFirst/Detach, so it must be unique and use
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Slots, EndDuringCapture,
    ::testing::Values(EndingCall{"Deactivate", [](const WINBIO_SENSOR_INTERFACE& t,
                                                  PWINBIO_PIPELINE p) { return t.Deactivate(p); }},
                      EndingCall{"Detach", [](const WINBIO_SENSOR_INTERFACE& t,
                                              PWINBIO_PIPELINE p) { return t.Detach(p); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
