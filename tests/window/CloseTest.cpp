/*
 * Checks how close() ends the frame loop, using the recording GLFW spy to log each tick, render,
 * buffer swap, event poll and key callback in order. A close requested from the tick, the render
 * or a key handled during the poll lets the current frame finish its swap and poll, and then run
 * returns 0 without an error message. Closing before run skips every frame, and a callback that
 * closes yet returns non-zero still makes run return that value with an error line.
 */
#include "tests/support/GlTest.h"
#include "tests/window/GlfwSpy.h"

#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::GlfwSpy;
using quillbeck::test::GlTest;
using quillbeck::test::StderrCapture;

constexpr int closingFrame = 2;
// A loop that outlives the closing frame by this many frames has ignored close(); the tick
// ends it with this result rather than letting the test hang.
constexpr int framesPastClose = 5;
constexpr int ignoredClose = 99;

struct CloseCase {
    const char* name;
    enum From { Tick, Render, Key } from;
    std::vector<std::string> lastFrame;  // what the closing frame does
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> fullFrame = {"tick", "render", "swap", "poll"};

const CloseCase closeCases[] = {
    {"FromTick", CloseCase::Tick, fullFrame},
    {"FromRender", CloseCase::Render, fullFrame},
    {"FromKey", CloseCase::Key, {"tick", "render", "swap", "poll", "key"}},
};

class CloseTest : public GlTest, public ::testing::WithParamInterface<CloseCase> {
protected:
    // GlfwSpy is a single shared instance, so the poll hook, whose lambda holds references into
    // the finished test, must be cleared before the next test runs.
    void TearDown() override {
        GlfwSpy::get().duringPoll = nullptr;
        GlTest::TearDown();
    }
};

TEST_P(CloseTest, RunReturnsZeroAfterTheFrameIsSwappedAndPolled) {
    const CloseCase& c = GetParam();
    std::vector<std::string>& calls = GlfwSpy::get().calls;
    int frame = 0;
    window.setTickCallback([&](Window* w, double) {
        calls.push_back("tick");
        if (++frame == closingFrame && c.from == CloseCase::Tick) w->close();
        // Frame 8 is past closingFrame + framesPastClose = 7; returning 99 there ends a loop that
        // ignored close() with a failing result instead of a hang.
        return frame > closingFrame + framesPastClose ? ignoredClose : 0;
    });
    window.setRenderCallback([&](Window* w, double, const glm::mat4&, const glm::mat4&) {
        calls.push_back("render");
        if (frame == closingFrame && c.from == CloseCase::Render) w->close();
        return 0;
    });
    window.setKeyCallback([&](Window* w, int, int, int, int) {
        calls.push_back("key");
        w->close();
    });
    // A key press that arrives with the closing frame's events.
    GlfwSpy::get().duringPoll = [&] {
        if (frame == closingFrame && c.from == CloseCase::Key) window.onKey(GLFW_KEY_ESCAPE, 9, GLFW_PRESS, 0);
    };

    // Entries logged before run are discarded so that only the loop's calls are compared.
    calls.clear();
    StderrCapture capture;
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(capture.text(), "");

    // Frame 1 is a full frame and the closing frame 2 adds its own list; a frame count of 2 shows
    // that no third frame began.
    std::vector<std::string> expected = fullFrame;
    expected.insert(expected.end(), c.lastFrame.begin(), c.lastFrame.end());
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(window.getFrameCount(), static_cast<std::uint64_t>(closingFrame));
}

INSTANTIATE_TEST_SUITE_P(, CloseTest, ::testing::ValuesIn(closeCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

TEST_F(GlTest, CloseBeforeRunEndsItWithoutAFrame) {
    int ticks = 0;
    window.setTickCallback([&](Window*, double) { return ++ticks > framesPastClose ? ignoredClose : 0; });
    window.close();
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(window.getFrameCount(), 0u);
}

TEST_F(GlTest, FailingCallbackStillWinsOverClose) {
    window.setTickCallback([](Window* w, double) {
        w->close();
        return 4;
    });
    StderrCapture capture;
    EXPECT_EQ(window.run(), 4);
    EXPECT_EQ(capture.text(), "Error in tick\n");
}

}  // namespace
