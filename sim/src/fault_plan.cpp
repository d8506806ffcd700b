/*
 * Stores armed faults and hands them out request by request. Faults per code wait in queues of a
 * value and a remaining count, while positional ones sit in maps keyed by request number.
 * NoteRequest has to run before Take, which looks up positional faults under the current count.
 * There is no lock here, so callers must keep their calls from overlapping.
 */
#include "fault_plan.h"

namespace qorsim::detail {

template <typename T>
void FaultPlan::Arm(Queues<T>& queues, DWORD code, T value, uint32_t count) {
    // An entry with a count of 0 would wrap around at the decrement in TakeOne and stay armed for
    // about four billion requests.
    if (count > 0) {
        queues[code].push_back({value, count});
    }
}

template <typename T>
std::optional<T> FaultPlan::TakeOne(Queues<T>& queues, DWORD code) {
    const auto it = queues.find(code);
    if (it == queues.end() || it->second.empty()) {
        return std::nullopt;
    }
    Armed<T>& front = it->second.front();
    const T value = front.value;
    // Arming 5 for two requests and then 7 for one gives 5, 5, 7 and then nothing.
    if (--front.remaining == 0) {
        it->second.pop_front();
    }
    return value;
}

void FaultPlan::ArmFailure(DWORD code, DWORD win32Error, uint32_t count) {
    Arm(m_failures, code, win32Error, count);
}

void FaultPlan::ArmShortAnswer(DWORD code, DWORD bytes, uint32_t count) {
    Arm(m_shortAnswers, code, bytes, count);
}

void FaultPlan::ArmLargerCount(DWORD code, DWORD bytes, uint32_t count) {
    Arm(m_largerCounts, code, bytes, count);
}

void FaultPlan::ArmDelay(DWORD code, std::chrono::milliseconds delay, uint32_t count) {
    Arm(m_delays, code, delay, count);
}

void FaultPlan::ArmFailureAt(uint64_t request, DWORD win32Error) {
    // Arming the same position again replaces the earlier error; unlike the per-code faults,
    // nothing queues.
    m_failuresAt[request] = win32Error;
}

void FaultPlan::ArmShortAnswerAt(uint64_t request, DWORD bytes) {
    m_shortAnswersAt[request] = bytes;
}

namespace {

std::optional<DWORD> TakeAt(std::map<uint64_t, DWORD>& armed, uint64_t request) {
    const auto it = armed.find(request);
    if (it == armed.end()) {
        return std::nullopt;
    }
    const DWORD value = it->second;
    armed.erase(it);
    return value;
}

}  // namespace

FaultDecision FaultPlan::Take(DWORD code) {
    const uint64_t request = m_requestsSeen;
    FaultDecision decision;
    decision.failWith = TakeOne(m_failures, code);
    decision.answerBytes = TakeOne(m_shortAnswers, code);
    // The per-code entry has already been used up by now, even when the positional one overrides
    // it.
    if (auto at = TakeAt(m_failuresAt, request)) {
        decision.failWith = at;
    }
    if (auto at = TakeAt(m_shortAnswersAt, request)) {
        decision.answerBytes = at;
    }
    decision.reportBytes = TakeOne(m_largerCounts, code);
    decision.delay = TakeOne(m_delays, code);
    return decision;
}

}  // namespace qorsim::detail
