// Faults a test arms per request code: fail the next requests with an error,
// answer them short, report a larger byte count than was written, or complete
// them late. Each kind is consumed one request at a
// time; arming the same kind again queues behind what is still armed. A fault
// can also be armed for the request at a given position among all requests,
// whatever its code, so a test can fail each request of a flow in turn.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "win32.h"

namespace qorsim::detail {

struct FaultDecision {
    std::optional<DWORD> failWith;
    std::optional<DWORD> answerBytes;
    std::optional<DWORD> reportBytes;  // the count reported instead of the bytes written
    std::optional<std::chrono::milliseconds> delay;
};

class FaultPlan {
  public:
    void ArmFailure(DWORD code, DWORD win32Error, uint32_t count);
    void ArmShortAnswer(DWORD code, DWORD bytes, uint32_t count);
    void ArmLargerCount(DWORD code, DWORD bytes, uint32_t count);
    void ArmDelay(DWORD code, std::chrono::milliseconds delay, uint32_t count);

    // Faults for the request numbered `request` (1-based, as counted by
    // NoteRequest: every request that reaches the driver, refused ones too).
    void ArmFailureAt(uint64_t request, DWORD win32Error);
    void ArmShortAnswerAt(uint64_t request, DWORD bytes);
    void NoteRequest() { ++m_requestsSeen; }
    uint64_t RequestsSeen() const { return m_requestsSeen; }

    // The faults for the request just noted, which has `code`, consuming them;
    // positional faults for it come first.
    FaultDecision Take(DWORD code);

  private:
    template <typename T>
    struct Armed {
        T value;
        uint32_t remaining;
    };
    template <typename T>
    using Queues = std::map<DWORD, std::deque<Armed<T>>>;

    template <typename T>
    static void Arm(Queues<T>& queues, DWORD code, T value, uint32_t count);
    template <typename T>
    static std::optional<T> TakeOne(Queues<T>& queues, DWORD code);

    Queues<DWORD> m_failures;
    Queues<DWORD> m_shortAnswers;
    Queues<DWORD> m_largerCounts;
    Queues<std::chrono::milliseconds> m_delays;
    std::map<uint64_t, DWORD> m_failuresAt;
    std::map<uint64_t, DWORD> m_shortAnswersAt;
    uint64_t m_requestsSeen = 0;
};

}  // namespace qorsim::detail
