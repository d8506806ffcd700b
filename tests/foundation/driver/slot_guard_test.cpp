// The slot guard: whatever a slot's body throws stays inside the adapter and
// comes back as an HRESULT the framework understands; what it returns passes
// through unchanged.
#include "foundation/slot_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "wbf.h"

namespace {

TEST(SlotGuard, TurnsWhatTheBodyThrowsIntoAnHresult) {
    struct Case {
        const char* name;
        HRESULT (*body)();
        HRESULT expected;
    };
    const Case cases[] = {
        {"returns", [] { return WINBIO_E_NO_MATCH; }, WINBIO_E_NO_MATCH},
        {"bad_alloc", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
        {"bad_array_new_length", []() -> HRESULT { throw std::bad_array_new_length(); },
         E_OUTOFMEMORY},
        {"runtime_error", []() -> HRESULT { throw std::runtime_error("driver"); }, E_UNEXPECTED},
        {"not an exception class", []() -> HRESULT { throw 42; }, E_UNEXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GuardSlot(c.body), c.expected);
    }
}

// A slot as it sits in an interface table: its arguments reach it unchanged.
HRESULT SlotThatThrowsOnNull(const char* text, int* length) {
    if (text == nullptr) {
        throw std::logic_error("null text");
    }
    *length = static_cast<int>(std::string(text).size());  // may allocate
    return S_OK;
}

TEST(SlotGuard, GuardedEntryPassesArgumentsAndCatches) {
    constexpr auto entry = Guarded<SlotThatThrowsOnNull>;
    int length = -1;
    EXPECT_EQ(entry("four", &length), S_OK);
    EXPECT_EQ(length, 4);
    length = -1;
    EXPECT_EQ(entry(nullptr, &length), E_UNEXPECTED);
    EXPECT_EQ(length, -1);
}

}  // namespace
