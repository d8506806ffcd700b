#include "fault_plan.h"

namespace qorsim::detail {

template <typename T>
void FaultPlan::Arm(Queues<T>& queues, DWORD code, T value, uint32_t count) {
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

FaultDecision FaultPlan::Take(DWORD code) {
    FaultDecision decision;
    decision.failWith = TakeOne(m_failures, code);
    decision.answerBytes = TakeOne(m_shortAnswers, code);
    decision.reportBytes = TakeOne(m_largerCounts, code);
    decision.delay = TakeOne(m_delays, code);
    return decision;
}

}  // namespace qorsim::detail
