// OutputDebugStringA reaches the host's sink, or nowhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winplat_host.h"

namespace {

// Records the sink's calls; the context pointer carries the instance, so it must outlive its
// registration.
struct Capture {
    std::vector<std::string> lines;
    static void Sink(void* context, const char* text) {
        auto* self = static_cast<Capture*>(context);
        self->lines.emplace_back(text);
        // The tests expect only the outer text in lines, so this nested text must be dropped.
        OutputDebugStringA("from inside the sink");  // must not recurse or deadlock
    }
};

class DebugOutput : public ::testing::Test {
  protected:
    // A sink stays set until it is replaced, so it is cleared here; ANewSinkReplacesTheOld relies
    // on this.
    void TearDown() override { WinplatSetDebugSink(nullptr, nullptr); }
};

TEST_F(DebugOutput, TextGoesToTheSinkWhileOneIsSet) {
    OutputDebugStringA("before any sink");
    Capture capture;
    WinplatSetDebugSink(&Capture::Sink, &capture);
    OutputDebugStringA("[00042][00043] line\n");
    // Null text must add no line: one is expected, not two.
    OutputDebugStringA(nullptr);
    WinplatSetDebugSink(nullptr, nullptr);
    OutputDebugStringA("after the sink went");
    EXPECT_EQ(capture.lines, std::vector<std::string>{"[00042][00043] line\n"});
}

TEST_F(DebugOutput, ANewSinkReplacesTheOld) {
    Capture first, second;
    WinplatSetDebugSink(&Capture::Sink, &first);
    WinplatSetDebugSink(&Capture::Sink, &second);
    OutputDebugStringA("text");
    EXPECT_TRUE(first.lines.empty());
    EXPECT_EQ(second.lines, std::vector<std::string>{"text"});
}

}  // namespace
