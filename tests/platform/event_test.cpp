// Event semantics and handle validation on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_driver.h"
#include "win32.h"

namespace {

struct EventCase {
    const char* name;
    BOOL manualReset;
    BOOL initialState;
    DWORD firstWait;
    DWORD secondWait;  // whether the first wait consumed the signal
};

// Failure messages and test lists name the case instead of dumping its bytes.
void PrintTo(const EventCase& c, std::ostream* out) {
    *out << c.name;
}

class EventSemantics : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventSemantics, WaitsFollowTheResetMode) {
    const EventCase& c = GetParam();
    HANDLE event = CreateEventW(nullptr, c.manualReset, c.initialState, L"ignored name");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);

    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);

    ASSERT_TRUE(SetEvent(event));
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EventSemantics,
    ::testing::Values(EventCase{"ManualSet", TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
                      EventCase{"ManualClear", TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
                      EventCase{"AutoSet", FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
                      EventCase{"AutoClear", FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Event, UnsignalledWaitTimesOut) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(Event, EveryEventIsItsOwnEvenWithTheSameName) {
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, L"same");
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, L"same");
    ASSERT_NE(first, second);
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    CloseHandle(first);
    CloseHandle(second);
}

// Closed events leave their memory and table entries to later ones: a new
// event still starts in the state it is created with, gets a handle of its
// own, and the closed handles stay refused. More events than the platform
// keeps spares for are open at once, so both the kept and the freed paths run.
TEST(Event, ANewEventInAClosedOnesPlaceStartsAfresh) {
    constexpr int kEvents = 100;
    std::vector<HANDLE> closed;
    for (int n = 0; n < kEvents; ++n) {
        closed.push_back(CreateEventW(nullptr, TRUE, TRUE, nullptr));
        ASSERT_NE(closed.back(), nullptr);
    }
    for (HANDLE event : closed) {
        ASSERT_TRUE(CloseHandle(event));
    }
    std::vector<HANDLE> fresh;
    for (int n = 0; n < kEvents; ++n) {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(std::count(closed.begin(), closed.end(), event), 0);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        ASSERT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // auto-reset
        fresh.push_back(event);
    }
    for (HANDLE event : closed) {
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
        EXPECT_FALSE(CloseHandle(event));
    }
    for (HANDLE event : fresh) {
        EXPECT_TRUE(CloseHandle(event));
    }
}

// Handles are checked, never trusted: junk, stale and wrong-kind handles fail
// with ERROR_INVALID_HANDLE.
TEST(Handles, JunkAndStaleHandlesAreRefused) {
    HANDLE closedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(closedEvent));
    winplat_test::TestDriver driver;
    HANDLE device = driver.Open();
    int onTheStack = 0;

    struct Case {
        const char* name;
        HANDLE handle;
    };
    const Case closeCases[] = {
        {"null", nullptr},
        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
        {"process heap", GetProcessHeap()},
        {"closed handle", closedEvent},
        {"pointer to memory", &onTheStack},
        {"unaligned value", reinterpret_cast<HANDLE>(0x1001)},
    };
    for (const Case& c : closeCases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(c.handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(SetEvent(c.handle));
        EXPECT_EQ(WaitForSingleObject(c.handle, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // A device is not an event.
    EXPECT_FALSE(SetEvent(device));
    EXPECT_FALSE(ResetEvent(device));
    EXPECT_EQ(WaitForSingleObject(device, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
