// Cancel from another thread racing the capture it cancels, round after round,
// over the loaded sensor and engine libraries and the simulated chip. In each
// round the service's thread starts a capture and collects it while a second
// thread cancels at one moment of the capture's life and a third presents the
// finger. Whatever the order, the round ends as that moment allows: the capture
// completes, FinishCapture gives WINBIO_E_CANCELED, or (a cancel that reaches
// the driver while it is still taking the capture) StartCapture itself gives
// WINBIO_E_CANCELED. Nothing hangs; a completed capture carries this round's
// sample, a cancelled one hands nothing on; and the next capture works: a
// finger presented after the cancel completes it at once, and nothing else does.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ioctl_codes.h"
#include "host/capture_cycle.h"
#include "host/engine_matching.h"
#include "simulated_unit.h"

namespace {

using concurrency::EnrolledFinger;
using Clock = std::chrono::steady_clock;

// Long enough never to matter; only turns a hang into a failure.
constexpr std::chrono::seconds kHangGuard{20};
constexpr DWORD kHangGuardMs = 20000;

// Several thousand rounds; fewer under the thread sanitizer, which runs every
// access many times slower.
#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 1200;
#else
constexpr int kRounds = 6000;
#endif
// How far the racing moves are spread. StartCapture hands the capture to the
// driver within some tens of microseconds; a finger wakes the chip's thread,
// which completes the capture some time later, so a cancel spread from the
// moment the finger is presented lands on both sides of the completion.
constexpr int kStartSpreadMicroseconds = 60;
constexpr int kAfterTouchSpreadMicroseconds = 300;

enum class CancelAt {
    BeforeStart,      // Cancel has returned before StartCapture is called
    WhileStarting,    // racing StartCapture: before, while or after the driver takes it
    WhilePending,     // the driver holds the capture and no finger has come
    AsTouched,        // racing the finger that completes the capture
    AfterCompletion,  // the capture's event is set, FinishCapture may not have run
    AfterFinish,      // FinishCapture has returned
};

enum class Outcome { Completed, Cancelled, CancelledAtStart, Unexpected };

struct Moment {
    CancelAt at;
    const char* name;
    bool mayComplete;     // the capture completes
    bool mayCancel;       // FinishCapture gives WINBIO_E_CANCELED
    bool mayCancelStart;  // StartCapture gives WINBIO_E_CANCELED
};

constexpr Moment kMoments[] = {
    {CancelAt::BeforeStart, "before the capture starts", true, false, false},
    {CancelAt::WhileStarting, "while StartCapture hands the capture over", true, true, true},
    {CancelAt::WhilePending, "while the capture pends", false, true, false},
    {CancelAt::AsTouched, "as a finger completes the capture", true, true, false},
    {CancelAt::AfterCompletion, "once the capture has completed", true, false, false},
    {CancelAt::AfterFinish, "after FinishCapture", true, false, false},
};
constexpr size_t kMomentCount = std::size(kMoments);

// Waits (yielding) until `flag` is set; false after the hang guard.
bool WaitFor(const std::atomic<bool>& flag) {
    const Clock::time_point deadline = Clock::now() + kHangGuard;
    while (!flag.load(std::memory_order_acquire)) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Spins: a yield may give the core away for far longer than the delay.
void WaitOut(std::chrono::microseconds delay) {
    const Clock::time_point end = Clock::now() + delay;
    while (Clock::now() < end) {
    }
}

// What the three threads of a round tell each other.
struct RoundSignals {
    std::atomic<bool> go{false};            // the round has begun
    std::atomic<bool> started{false};       // StartCapture returned: the driver has the capture
    std::atomic<bool> checkedQuiet{false};  // the service saw the capture still pending
    std::atomic<bool> touched{false};       // the finger has been presented
    std::atomic<bool> cancelled{false};     // Cancel returned
    std::atomic<bool> finished{false};      // FinishCapture returned
    std::atomic<HRESULT> cancelResult{E_FAIL};
    HANDLE event = nullptr;  // the capture's event, written before `started`
};

// How long the canceller waits after its cue.
using Jitter = std::chrono::microseconds;

WINBIO_IDENTITY SidIdentity(const EnrolledFinger& finger) {
    WINBIO_IDENTITY identity{};
    identity.Type = WINBIO_ID_TYPE_SID;
    identity.Value.AccountSid.Size = 28;
    std::memcpy(identity.Value.AccountSid.Data, finger.identity.data(), 28);
    return identity;
}

class CancelRacingCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        const qorhost::LoadError error = concurrency::LoadSensorAndEngine(&m_adapters);
        ASSERT_FALSE(error) << error.message;
        for (uint32_t i = 0; i < m_fingers.size(); ++i) {
            m_fingers[i] = concurrency::MakeFinger(70 + i, static_cast<UCHAR>(1 + i), 2000 + i);
        }
        m_unit = std::make_unique<concurrency::SimulatedUnit>(
            m_adapters.Tables(), std::vector<EnrolledFinger>(m_fingers.begin(), m_fingers.end()));
        ASSERT_EQ(m_unit->Opened(), S_OK) << m_unit->FailedSlot();
        // The first capture after Attach chooses its format; the rounds race
        // only the capture itself.
        m_unit->Sim().Touch(m_fingers[0].signature);
        ASSERT_EQ(qorhost::CaptureAndPush(P(), WINBIO_PURPOSE_IDENTIFY).result, S_OK);
    }

    void TearDown() override {
        m_unit.reset();
        m_adapters = {};
    }

    WINBIO_PIPELINE* P() { return m_unit->Pipeline(); }
    const WINBIO_SENSOR_INTERFACE& Sensor() { return m_unit->Sensor(); }
    qorsim::SimulatedSensor& Sim() { return m_unit->Sim(); }

    void Cancel(const Moment& moment, RoundSignals& signals, Jitter jitter) {
        WaitFor(signals.go);
        switch (moment.at) {
            case CancelAt::BeforeStart:
                break;
            case CancelAt::WhileStarting:
                WaitOut(jitter);
                break;
            case CancelAt::WhilePending:
                WaitFor(signals.started);
                break;
            case CancelAt::AsTouched:
                WaitFor(signals.touched);
                WaitOut(jitter);
                break;
            case CancelAt::AfterCompletion:
                if (WaitFor(signals.started)) {
                    WaitForSingleObject(signals.event, kHangGuardMs);
                }
                break;
            case CancelAt::AfterFinish:
                WaitFor(signals.finished);
                break;
        }
        signals.cancelResult = Sensor().Cancel(P());
        signals.cancelled.store(true, std::memory_order_release);
    }

    void Touch(const Moment& moment, RoundSignals& signals, const EnrolledFinger& finger) {
        WaitFor(signals.go);
        switch (moment.at) {
            case CancelAt::BeforeStart:
                WaitFor(signals.checkedQuiet);
                break;
            case CancelAt::WhilePending:
                WaitFor(signals.cancelled);
                break;
            default:
                WaitFor(signals.started);
                break;
        }
        Sim().Touch(finger.signature);
        signals.touched.store(true, std::memory_order_release);
    }

    // A capture the driver holds and no finger has completed: its status reads
    // incomplete and its event is clear.
    void ExpectStillPending(LPOVERLAPPED overlapped) {
        DWORD transferred = 0;
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(GetOverlappedResult(P()->SensorHandle, overlapped, &transferred, FALSE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
        EXPECT_EQ(WaitForSingleObject(overlapped->hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }

    // Waits on the capture's event as the service does; a capture that never
    // completes is a hang, reported and then cancelled so that the round ends.
    void WaitForCapture(LPOVERLAPPED overlapped) {
        if (WaitForSingleObject(overlapped->hEvent, kHangGuardMs) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the capture never completed";
            Sensor().Cancel(P());
        }
    }

    // The completed capture is this round's: its sample carries the round's
    // purpose and a new creation date, and the chip recognises the round's finger.
    void ExpectCaptureOf(WINBIO_BIR_PURPOSE purpose, const EnrolledFinger& finger) {
        PWINBIO_BIR sample = nullptr;
        SIZE_T size = 0;
        ASSERT_EQ(Sensor().ExportSensorData(P(), &sample, &size), S_OK);
        ASSERT_NE(sample, nullptr);
        ASSERT_GE(size, sizeof(WINBIO_BIR));
        const auto* bytes = reinterpret_cast<const uint8_t*>(sample);
        const ULONG headerOffset = sample->HeaderBlock.Offset;
        ASSERT_LE(headerOffset, size);
        ASSERT_GE(size - headerOffset, sizeof(WINBIO_BIR_HEADER));
        WINBIO_BIR_HEADER header;
        std::memcpy(&header, bytes + headerOffset, sizeof header);
        EXPECT_EQ(header.Purpose, purpose);
        EXPECT_NE(header.CreationDate.QuadPart, m_lastCreationDate) << "the last capture's sample";
        m_lastCreationDate = header.CreationDate.QuadPart;

        WINBIO_REJECT_DETAIL reject = 0xA5A5;
        ASSERT_EQ(Sensor().PushDataToEngine(P(), purpose, WINBIO_DATA_FLAG_RAW, &reject), S_OK);
        EXPECT_EQ(reject, 0u);
        if (purpose == WINBIO_PURPOSE_IDENTIFY) {
            WINBIO_IDENTITY identity = {};
            WINBIO_BIOMETRIC_SUBTYPE subFactor = 0;
            const HRESULT identified = qorhost::EngineIdentify(P(), &identity, &subFactor, &reject);
            EXPECT_TRUE(concurrency::IdentifiedAs(identified, identity, subFactor, finger));
        } else {
            bool match = false;
            EXPECT_EQ(
                qorhost::EngineVerify(P(), SidIdentity(finger), finger.subFactor, &match, &reject),
                S_OK);
            EXPECT_TRUE(match);
        }
    }

    // A cancelled capture hands on no sample, neither its own nor the last one.
    void ExpectNothingHandedOn(WINBIO_BIR_PURPOSE purpose) {
        const size_t accepted = Sim().CountRequests(IOCTL_VENDOR_ACCEPTSAMPLE);
        PWINBIO_BIR sample = nullptr;
        SIZE_T size = 0;
        const HRESULT exported = Sensor().ExportSensorData(P(), &sample, &size);
        EXPECT_TRUE(exported != S_OK || size == 0) << "exported " << size << " bytes";
        WINBIO_REJECT_DETAIL reject = 0;
        EXPECT_TRUE(FAILED(Sensor().PushDataToEngine(P(), purpose, WINBIO_DATA_FLAG_RAW, &reject)));
        EXPECT_EQ(Sim().CountRequests(IOCTL_VENDOR_ACCEPTSAMPLE), accepted);
    }

    // Starts the capture and, once the driver has it, collects it as the
    // service does.
    Outcome StartAndFinish(const Moment& moment, RoundSignals& signals,
                           WINBIO_BIR_PURPOSE purpose) {
        LPOVERLAPPED overlapped = nullptr;
        const HRESULT started = Sensor().StartCapture(P(), purpose, &overlapped);
        if (started == WINBIO_E_CANCELED) {
            EXPECT_TRUE(moment.mayCancelStart) << "StartCapture was cancelled";
            EXPECT_EQ(overlapped, nullptr);
            return Outcome::CancelledAtStart;
        }
        EXPECT_EQ(started, S_OK);
        if (started != S_OK || overlapped == nullptr || overlapped->hEvent == nullptr) {
            return Outcome::Unexpected;
        }
        signals.event = overlapped->hEvent;
        signals.started.store(true, std::memory_order_release);
        if (moment.at == CancelAt::BeforeStart) {
            // The cancel that came first is not kept for this capture.
            ExpectStillPending(overlapped);
            signals.checkedQuiet.store(true, std::memory_order_release);
        }
        WaitForCapture(overlapped);
        WINBIO_REJECT_DETAIL reject = 0xA5A5;
        const HRESULT finished = Sensor().FinishCapture(P(), &reject);
        signals.finished.store(true, std::memory_order_release);
        EXPECT_EQ(reject, 0u);
        if (finished == S_OK) {
            EXPECT_TRUE(moment.mayComplete) << "the capture completed";
            return Outcome::Completed;
        }
        if (finished == WINBIO_E_CANCELED) {
            EXPECT_TRUE(moment.mayCancel) << "the capture was cancelled";
            return Outcome::Cancelled;
        }
        ADD_FAILURE() << "FinishCapture gave " << std::hex << finished;
        return Outcome::Unexpected;
    }

    Outcome RunRound(const Moment& moment, Jitter jitter, WINBIO_BIR_PURPOSE purpose,
                     const EnrolledFinger& finger) {
        Sim().ClearJournal();
        RoundSignals signals;
        std::thread canceller([&] { Cancel(moment, signals, jitter); });
        std::thread toucher([&] { Touch(moment, signals, finger); });
        signals.go.store(true, std::memory_order_release);
        if (moment.at == CancelAt::BeforeStart) {
            EXPECT_TRUE(WaitFor(signals.cancelled));
        }
        const Outcome outcome = StartAndFinish(moment, signals, purpose);
        // Whatever happened, no thread is left waiting.
        signals.started.store(true, std::memory_order_release);
        signals.checkedQuiet.store(true, std::memory_order_release);
        signals.finished.store(true, std::memory_order_release);

        if (outcome == Outcome::Completed) {
            ExpectCaptureOf(purpose, finger);
        } else if (outcome != Outcome::Unexpected) {
            ExpectNothingHandedOn(purpose);
        }
        canceller.join();
        toucher.join();
        // Nothing to cancel counts as success too.
        EXPECT_EQ(signals.cancelResult.load(), S_OK);

        size_t captures = 1;
        if (outcome == Outcome::Cancelled || outcome == Outcome::CancelledAtStart) {
            // The finger came after the cancel and waits for the next capture,
            // which it completes at once.
            ++captures;
            LPOVERLAPPED overlapped = nullptr;
            EXPECT_EQ(Sensor().StartCapture(P(), purpose, &overlapped), S_OK);
            if (overlapped != nullptr) {
                WaitForCapture(overlapped);
                WINBIO_REJECT_DETAIL reject = 0xA5A5;
                EXPECT_EQ(Sensor().FinishCapture(P(), &reject), S_OK);
                ExpectCaptureOf(purpose, finger);
            }
        }
        EXPECT_EQ(Sim().CountRequests(IOCTL_BIOMETRIC_CAPTURE_DATA), captures);
        return outcome;
    }

    qorhost::LoadedAdapters m_adapters;
    std::array<EnrolledFinger, 4> m_fingers;
    std::unique_ptr<concurrency::SimulatedUnit> m_unit;
    LONGLONG m_lastCreationDate = 0;
};

TEST_F(CancelRacingCapture, EveryMomentGivesAnOutcomeItAllowsAndLeavesNothingBehind) {
    std::mt19937 random(20261216);
    auto upTo = [&random](int most) {
        return std::chrono::microseconds(std::uniform_int_distribution<int>(0, most)(random));
    };
    // Rounds by moment and outcome, printed at the end: how often each race went
    // each way.
    std::array<std::array<int, 4>, kMomentCount> tallies{};

    for (int round = 0; round < kRounds; ++round) {
        const size_t which = static_cast<size_t>(round) % kMomentCount;
        const Moment& moment = kMoments[which];
        const EnrolledFinger& finger = m_fingers[(round / kMomentCount) % m_fingers.size()];
        const WINBIO_BIR_PURPOSE purpose =
            (round / 2) % 2 == 0 ? WINBIO_PURPOSE_IDENTIFY : WINBIO_PURPOSE_VERIFY;
        const Jitter jitter =
            upTo(moment.at == CancelAt::WhileStarting ? kStartSpreadMicroseconds
                                                      : kAfterTouchSpreadMicroseconds);
        SCOPED_TRACE("round " + std::to_string(round) + ", cancel " + moment.name);
        const Outcome outcome = RunRound(moment, jitter, purpose, finger);
        ++tallies[which][static_cast<size_t>(outcome)];
        if (HasFailure()) {
            break;
        }
    }

    for (size_t i = 0; i < kMomentCount; ++i) {
        const auto& tally = tallies[i];
        std::printf("cancel %-42s completed %5d  cancelled %5d  cancelled at start %5d\n",
                    kMoments[i].name, tally[0], tally[1], tally[2]);
    }
}

}  // namespace
