#include "tests/support/GlTest.h"
#include "tests/window/GlfwSpy.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::colorNear;
using quillbeck::test::GlfwSpy;
using quillbeck::test::GlTest;
using quillbeck::test::readPixel;

// The part of a callback a test writes; a tick or render callback returns its result.
using Body = std::function<int(Window*)>;

// One callback slot: how to fill it, empty it, and call it from inside a frame of run().
struct SlotCase {
    const char* name;
    std::function<void(Window&, Body)> install;
    std::function<void(Window&)> clear;
    // Calls the input handler that reaches the slot, as an event in the poll would; null for
    // the tick and render callbacks, which every frame calls.
    std::function<void(Window&)> trigger;
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

const SlotCase slotCases[] = {
    {"Tick", [](Window& w, Body body) { w.setTickCallback([body](Window* win, double) { return body(win); }); },
     [](Window& w) { w.setTickCallback(nullptr); }, nullptr},
    {"Render",
     [](Window& w, Body body) {
         w.setRenderCallback(
             [body](Window* win, double, const glm::mat4&, const glm::mat4&) { return body(win); });
     },
     [](Window& w) { w.setRenderCallback(nullptr); }, nullptr},
    {"Resize", [](Window& w, Body body) { w.setResizeCallback([body](Window* win, int, int) { body(win); }); },
     [](Window& w) { w.setResizeCallback(nullptr); },
     [](Window& w) { w.onFramebufferSize(static_cast<int>(w.getFramebufferWidth()) + 1, 600); }},
    {"MouseButton",
     [](Window& w, Body body) { w.setMouseButtonCallback([body](Window* win, int, int, int) { body(win); }); },
     [](Window& w) { w.setMouseButtonCallback(nullptr); },
     [](Window& w) { w.onMouseButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0); }},
    {"CursorPos",
     [](Window& w, Body body) { w.setCursorPosCallback([body](Window* win, double, double) { body(win); }); },
     [](Window& w) { w.setCursorPosCallback(nullptr); }, [](Window& w) { w.onCursorPos(1, 2); }},
    {"Key",
     [](Window& w, Body body) { w.setKeyCallback([body](Window* win, int, int, int, int) { body(win); }); },
     [](Window& w) { w.setKeyCallback(nullptr); }, [](Window& w) { w.onKey(GLFW_KEY_A, 38, GLFW_PRESS, 0); }},
    {"Scroll",
     [](Window& w, Body body) { w.setScrollCallback([body](Window* win, double, double) { body(win); }); },
     [](Window& w) { w.setScrollCallback(nullptr); }, [](Window& w) { w.onScroll(0, 1); }},
    {"Char", [](Window& w, Body body) { w.setCharCallback([body](Window* win, char32_t) { body(win); }); },
     [](Window& w) { w.setCharCallback(nullptr); }, [](Window& w) { w.onChar(U'x'); }},
};

class CallbackChangeTest : public GlTest, public ::testing::WithParamInterface<SlotCase> {
protected:
    void TearDown() override {
        GlfwSpy::get().duringPoll = nullptr;
        glfwMakeContextCurrent(window.handle());
        GlTest::TearDown();
    }

    // Runs `target` for one frame: its poll calls the slot's handler, if it has one, and
    // then, when `close` is set, asks the window to close.
    int runOneFrame(Window& target, bool close) {
        glfwSetWindowShouldClose(target.handle(), GLFW_FALSE);
        const SlotCase& c = GetParam();
        int polls = 0;
        GlfwSpy::get().duringPoll = [&] {
            // A Window deleted in the first poll must end run() before a second one.
            if (++polls > 1) {
                ADD_FAILURE() << "run() went on after the frame that should have ended it";
                std::abort();
            }
            if (c.trigger) c.trigger(target);
            if (close) target.close();
        };
        const int rc = target.run();
        GlfwSpy::get().duringPoll = nullptr;
        return rc;
    }
};

TEST_P(CallbackChangeTest, ReplacedOrClearedFromInsideItselfKeepsItsCapturesUntilItReturns) {
    const SlotCase& c = GetParam();
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "replaced");
        auto token = std::make_shared<std::string>("captured by the first callback");
        const std::weak_ptr<std::string> watch = token;
        int firstCalls = 0;
        int laterCalls = 0;
        bool aliveAfterChange = false;
        std::string seen;
        c.install(window, [&, token](Window* w) {
            ++firstCalls;
            if (clear) {
                c.clear(*w);
            } else {
                c.install(*w, [&](Window*) { return ++laterCalls, 0; });
            }
            aliveAfterChange = !watch.expired();
            seen = *token;
            return 0;
        });
        token.reset();

        EXPECT_EQ(runOneFrame(window, true), 0);
        EXPECT_EQ(firstCalls, 1);
        EXPECT_TRUE(aliveAfterChange);
        EXPECT_EQ(seen, "captured by the first callback");
        EXPECT_TRUE(watch.expired()) << "the replaced callback is released once it returns";

        EXPECT_EQ(runOneFrame(window, true), 0);
        EXPECT_EQ(firstCalls, 1);
        // The pointer resting on the window may add real cursor events.
        if (!clear) {
            EXPECT_GE(laterCalls, 1);
        }
        c.clear(window);
    }
}

TEST_P(CallbackChangeTest, DeletingTheWindowFromItsCallbackEndsRun) {
    const SlotCase& c = GetParam();
    auto* doomed = new Window;
    ASSERT_EQ(doomed->create(320, 240, "Quillbeck deleted from its callback", false, 0, false), 0);
    auto token = std::make_shared<std::string>("captured");
    const std::weak_ptr<std::string> watch = token;
    std::string seen;
    int calls = 0;
    c.install(*doomed, [&, token](Window* w) {
        ++calls;
        delete w;
        seen = *token;  // still owned by this callback until it returns
        return 0;
    });
    token.reset();
    GlfwSpy::get().calls.clear();

    EXPECT_EQ(runOneFrame(*doomed, false), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "captured");
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(std::count(GlfwSpy::get().calls.begin(), GlfwSpy::get().calls.end(), "destroy"), 1);
}

INSTANTIATE_TEST_SUITE_P(, CallbackChangeTest, ::testing::ValuesIn(slotCases),
                         [](const ::testing::TestParamInfo<SlotCase>& info) { return info.param.name; });

// GLFW reads a window again after each of its event callbacks returns, so a Window deleted
// from a callback of a real event keeps its GLFW window until the poll is over.
TEST_F(GlTest, WindowDeletedByARealEventIsDestroyedAfterThePoll) {
    auto* doomed = new Window;
    ASSERT_EQ(doomed->create(320, 240, "Quillbeck deleted by its resize", true, 0, false), 0);
    int frames = 0;
    doomed->setTickCallback([&](Window* w, double) {
        if (++frames == 1) glfwSetWindowSize(w->handle(), 400, 300);
        return frames > 5000 ? 1 : 0;  // the resize never came
    });
    bool resized = false;
    doomed->setResizeCallback([&](Window* w, int, int) {
        resized = true;
        delete w;
    });
    std::vector<std::string>& calls = GlfwSpy::get().calls;
    GlfwSpy::get().duringPoll = [&] { calls.push_back("polled"); };
    calls.clear();

    EXPECT_EQ(doomed->run(), 0);
    GlfwSpy::get().duringPoll = nullptr;
    EXPECT_TRUE(resized);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"poll", "polled", "destroy"}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "destroy"), 1);
    glfwMakeContextCurrent(window.handle());
}

TEST_F(GlTest, RunDrawsIntoItsOwnWindowWhenAnotherContextIsCurrent) {
    Window other;
    ASSERT_EQ(other.create(320, 240, "Quillbeck other window", false, 0, false), 0);
    ASSERT_EQ(glfwGetCurrentContext(), other.handle());
    const glm::vec4 background{0.8f, 0.2f, 0.1f, 1.0f};
    window.setBackgroundColor(background);
    int frames = 0;
    std::vector<GLFWwindow*> tickContexts;
    std::vector<glm::u8vec4> centres;
    window.setTickCallback([&](Window*, double) {
        tickContexts.push_back(glfwGetCurrentContext());
        return 0;
    });
    window.setRenderCallback([&](Window* w, double, const glm::mat4&, const glm::mat4&) {
        centres.push_back(readPixel(640, 360));
        if (++frames == 2) w->close();
        return 0;
    });
    // As the other window's callbacks would, between this window's frames.
    GlfwSpy::get().duringPoll = [&] { glfwMakeContextCurrent(other.handle()); };
    EXPECT_EQ(window.run(), 0);
    GlfwSpy::get().duringPoll = nullptr;
    glfwMakeContextCurrent(window.handle());
    EXPECT_EQ(tickContexts, (std::vector<GLFWwindow*>{window.handle(), window.handle()}));
    ASSERT_EQ(centres.size(), 2u);
    for (const glm::u8vec4& centre : centres) EXPECT_TRUE(colorNear(centre, background, 2));
}

}  // namespace
