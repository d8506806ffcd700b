// Runs a piece of a test on its own thread and gives it a time limit. A call
// that waits for a completion nobody will deliver never returns; past the limit
// the test program ends with a message instead of hanging the whole run.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

template <class Body>
void FinishesWithin(std::chrono::seconds limit, const char* what, Body&& body) {
    std::packaged_task<void()> task(std::forward<Body>(body));
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s did not return within %lld s (hangs)\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(1);  // the hung thread cannot be joined
    }
    runner.join();
    done.get();  // rethrows what the body threw
}
