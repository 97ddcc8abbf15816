/*
 * Checks that run() on a minimised window waits for events without running frames, and that a 0 x
 * 0 window that is not minimised keeps running frames. GlfwSpy's beforeWait hook acts for the
 * user: it sleeps, and on the third wait restores or closes the window. It then posts an empty
 * event so GLFW's wait returns. The tick and render callbacks append to the spy's calls log, so
 * the log shows the order of waits, ticks, renders, swaps and polls.
 */
#include "tests/support/GlTest.h"
#include "tests/window/GlfwSpy.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::GlfwSpy;
using quillbeck::test::GlTest;

// Three waits take 300 ms, so a frame time that counted the pause would stand far above one wait.
constexpr auto pausePerWait = std::chrono::milliseconds(100);

struct IconifyCase {
    const char* name;
    bool closeWhileMinimised;  // else restored after the third wait
};

void PrintTo(const IconifyCase& c, std::ostream* os) { *os << c.name; }

class IconifyTest : public GlTest {
protected:
    void TearDown() override {
        // The hook captures the test's locals by reference, so it is cleared before they go.
        GlfwSpy::get().beforeWait = nullptr;
        GlTest::TearDown();
    }
};

class IconifyCaseTest : public IconifyTest, public ::testing::WithParamInterface<IconifyCase> {};

// A minimised window waits for events instead of drawing; the third event restores (or
// closes) it. Each wait lasts a while, so a pause counted as a frame would show in the ring.
TEST_P(IconifyCaseTest, MinimisedWindowWaitsWithoutFramesAndPicksUpAtOnce) {
    const IconifyCase& c = GetParam();
    std::vector<std::string>& calls = GlfwSpy::get().calls;
    int waits = 0;
    GlfwSpy::get().beforeWait = [&] {
        EXPECT_TRUE(window.isIconified());
        std::this_thread::sleep_for(pausePerWait);
        if (++waits == 3) {
            if (c.closeWhileMinimised) {
                window.close();
            } else {
                window.onIconify(false);
            }
        }
        // Without this event, glfwWaitEvents could block with no real input on the display.
        glfwPostEmptyEvent();
    };
    int ticks = 0;
    int renders = 0;
    window.setTickCallback([&](Window*, double) {
        calls.push_back("tick");
        ++ticks;
        return 0;
    });
    window.setRenderCallback([&](Window* w, double, const glm::mat4&, const glm::mat4&) {
        calls.push_back("render");
        // Closing on the second render ends the restored case after exactly two frames.
        if (++renders == 2) w->close();
        return 0;
    });

    window.onIconify(true);
    // Cleared after onIconify so that only run()'s calls are compared.
    calls.clear();
    EXPECT_EQ(window.run(), 0);

    // Three waits, then, when restored, two frames of tick, render, swap and poll each.
    std::vector<std::string> expected(3, "wait");
    if (!c.closeWhileMinimised) {
        for (int frame = 0; frame < 2; ++frame) {
            expected.insert(expected.end(), {"tick", "render", "swap", "poll"});
        }
    }
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(window.getFrameCount(), c.closeWhileMinimised ? 0u : 2u);
    if (!c.closeWhileMinimised) {
        // The first frame after the rest measures from its end, not from before the pause.
        const double pause = std::chrono::duration<double>(pausePerWait).count();
        // The first frame after the restore must measure under 100 ms, so the 300 ms of waiting
        // was not counted.
        EXPECT_LT(window.getFrameTimes()[0], pause);
    }
}

INSTANTIATE_TEST_SUITE_P(, IconifyCaseTest,
                         ::testing::Values(IconifyCase{"Restored", false}, IconifyCase{"ClosedWhileMinimised", true}),
                         [](const ::testing::TestParamInfo<IconifyCase>& info) { return info.param.name; });

TEST_F(IconifyTest, ZeroSizeAloneKeepsTheLoopRunning) {
    window.onFramebufferSize(0, 0);
    window.onWindowSize(0, 0);
    EXPECT_FALSE(window.isIconified());
    // Any wait fails the test, and the hook still closes the window and wakes the wait so run()
    // returns.
    GlfwSpy::get().beforeWait = [&] {
        ADD_FAILURE() << "a 0 x 0 window that is not minimised waited for events";
        window.close();
        glfwPostEmptyEvent();
    };
    int ticks = 0;
    window.setTickCallback([&](Window* w, double) {
        if (++ticks == 3) w->close();
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(ticks, 3);
}

}  // namespace
