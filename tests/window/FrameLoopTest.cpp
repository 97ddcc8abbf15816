/*
 * Tests the window's run loop against a real GL context. Each frame fetches the projection and
 * view matrices before tick, clears to the background colour before render, sets the viewport and
 * enables depth testing only around render, and sets the configured swap interval. It also covers
 * how a non-zero callback result ends the loop with an error line, the 100-slot ring of frame
 * times and its mean, and that each callback setter replaces and destroys the previous callback.
 */
#include "tests/support/GlTest.h"
#include "tests/window/GlfwSpy.h"
#include "tests/window/TestWindow.h"

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::colorNear;
using quillbeck::test::currentViewport;
using quillbeck::test::GlfwSpy;
using quillbeck::test::GlTest;
using quillbeck::test::readPixel;
using quillbeck::test::StderrCapture;
using quillbeck::test::WindowTest;

// The colour a window clears to when no background is set, as the painting test expects.
const glm::vec4 darkBlue{0.0f, 0.0f, 0.3f, 1.0f};

// Requests a close through GLFW directly; the loop ends once the current frame is done.
void closeWindow(Window* window) { glfwSetWindowShouldClose(window->handle(), GLFW_TRUE); }

// A small framebuffer bound for drawing and reading, so that what the loop clears can be
// read back whatever the driver does with the back buffer on a swap.
class OffscreenTarget {
public:
    // A 16×16 RGBA8 renderbuffer is attached as colour 0; binding it to GL_FRAMEBUFFER sets both
    // the draw and read targets, so the loop's clear and readPixel both use it.
    OffscreenTarget() {
        glCreateRenderbuffers(1, &colour);
        glNamedRenderbufferStorage(colour, GL_RGBA8, 16, 16);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    // Rebinds the default framebuffer before deleting, so later GL calls in the test don't target
    // a deleted object.
    ~OffscreenTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
    }
    // A copy would let two objects delete the same GL names.
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

private:
    GLuint colour = 0;
    GLuint framebuffer = 0;
};

// Paints red at the start of every frame and asks to close on the third, all from the view
// matrix, which the loop asks for before it clears.
class PaintingWindow : public Window {
public:
    int viewCalls = 0;

    // The red clear happens inside the loop's request for the view; a final dark-blue pixel shows
    // the loop clears after asking for the view. Closing on the third call ends the loop after
    // that frame.
    glm::mat4 viewMatrix() override {
        ++viewCalls;
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (viewCalls == 3) closeWindow(this);
        return Window::viewMatrix();
    }
};

using NoCallbackTest = WindowTest<PaintingWindow>;

TEST_F(NoCallbackTest, ClearsEveryFrameAndReturnsZeroWhenClosed) {
    OffscreenTarget target;
    EXPECT_EQ(window.run(), 0);
    // Three view calls over three frames means one request per frame, and the depth test must be
    // off again after run.
    EXPECT_EQ(window.getFrameCount(), 3u);
    EXPECT_EQ(window.viewCalls, 3);
    EXPECT_TRUE(colorNear(readPixel(8, 8), darkBlue, 1));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(GlTest, ClearsBeforeRender) {
    window.setBackgroundColor({0.2f, 0.6f, 0.4f, 1.0f});
    glm::u8vec4 pixel{0};
    window.setRenderCallback([&](Window* w, double, const glm::mat4&, const glm::mat4&) {
        // Reads the centre of the 1280×720 window inside render, after this frame's clear.
        pixel = readPixel(640, 360);
        closeWindow(w);
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    EXPECT_TRUE(colorNear(pixel, {0.2f, 0.6f, 0.4f, 1.0f}, 1));
}

struct FailureCase {
    const char* name;
    // Frame numbers start at 1, so 0 never matches the counter.
    int tickFailsOnFrame;  // 0: never
    int tickResult;
    int renderFailsOnFrame;
    int renderResult;
    int expectedResult;
    const char* expectedError;
    int expectedTicks;
    int expectedRenders;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// With tick failing on frame 3, only frames 1 and 2 were rendered, so a failing tick skips that
// frame's render. When both fail on frame 2, the tick fails first and render never reaches its
// failing frame, so the result is the tick's 3. Negative results end the loop too.
const FailureCase failureCases[] = {
    {"TickFailsOnFirstFrame", 1, 3, 0, 0, 3, "Error in tick\n", 1, 0},
    {"TickFailsOnThirdFrame", 3, 3, 0, 0, 3, "Error in tick\n", 3, 2},
    {"TickFailsNegative", 2, -7, 0, 0, -7, "Error in tick\n", 2, 1},
    {"RenderFailsOnFirstFrame", 0, 0, 1, -2, -2, "Error in render\n", 1, 1},
    {"RenderFailsOnThirdFrame", 0, 0, 3, -2, -2, "Error in render\n", 3, 3},
    {"TickFailsBeforeFailingRender", 2, 3, 2, -2, 3, "Error in tick\n", 2, 1},
};

class CallbackFailureTest : public GlTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CallbackFailureTest, EndsLoopWithCallbackResult) {
    const FailureCase& c = GetParam();
    int ticks = 0;
    int renders = 0;
    window.setTickCallback([&](Window*, double) {
        ++ticks;
        return ticks == c.tickFailsOnFrame ? c.tickResult : 0;
    });
    window.setRenderCallback([&](Window*, double, const glm::mat4&, const glm::mat4&) {
        ++renders;
        return renders == c.renderFailsOnFrame ? c.renderResult : 0;
    });
    StderrCapture capture;
    EXPECT_EQ(window.run(), c.expectedResult);
    EXPECT_EQ(capture.text(), c.expectedError);
    EXPECT_EQ(ticks, c.expectedTicks);
    EXPECT_EQ(renders, c.expectedRenders);
    // The frame count equals the tick count, so the failing frame is counted, and a failure leaves
    // the window open.
    EXPECT_EQ(window.getFrameCount(), static_cast<std::uint64_t>(c.expectedTicks));
    EXPECT_NE(window.handle(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(, CallbackFailureTest, ::testing::ValuesIn(failureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(GlTest, FrameTimesKeepLast100Deltas) {
    EXPECT_EQ(window.meanFrameTime(), 0.0);
    std::vector<double> tickDeltas;
    std::vector<double> renderDeltas;
    window.setTickCallback([&](Window* w, double delta) {
        tickDeltas.push_back(delta);
        // 250 frames fill the 100-slot ring two and a half times, so older deltas must be
        // overwritten.
        if (tickDeltas.size() == 250) closeWindow(w);
        return 0;
    });
    window.setRenderCallback([&](Window*, double delta, const glm::mat4&, const glm::mat4&) {
        renderDeltas.push_back(delta);
        return 0;
    });
    ASSERT_EQ(window.run(), 0);
    ASSERT_EQ(tickDeltas.size(), 250u);
    // Render receives the same delta as the tick of its frame.
    EXPECT_EQ(renderDeltas, tickDeltas);
    EXPECT_EQ(window.getFrameCount(), 250u);

    const auto& slots = window.getFrameTimes();
    // Frame 250 lands in slot 249 % 100 = 49.
    EXPECT_EQ(slots[49], tickDeltas[249]);
    double sum = 0.0;
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        // Frames 151 to 250 fill the ring; frame n (from 1) lands in slot (n - 1) % 100.
        const std::size_t frame = slot < 50 ? slot + 200 : slot + 100;
        EXPECT_EQ(slots[slot], tickDeltas[frame]) << "slot " << slot;
        sum += slots[slot];
    }
    for (double delta : tickDeltas) {
        EXPECT_GT(delta, 0.0);
        // Equality after a round trip through float shows each delta is a float value widened to
        // double.
        EXPECT_EQ(delta, static_cast<double>(static_cast<float>(delta))) << "delta is measured in float";
    }
    // The ring is full, so the mean divides by 100.
    EXPECT_DOUBLE_EQ(window.meanFrameTime(), sum / 100.0);
}

TEST_F(GlTest, MeanFrameTimeCoversOnlyFilledSlots) {
    std::vector<double> deltas;
    window.setTickCallback([&](Window* w, double delta) {
        deltas.push_back(delta);
        if (deltas.size() == 3) closeWindow(w);
        return 0;
    });
    ASSERT_EQ(window.run(), 0);
    ASSERT_EQ(deltas.size(), 3u);
    // With only three frames the mean divides by 3, not by the ring's 100 slots.
    EXPECT_DOUBLE_EQ(window.meanFrameTime(), (deltas[0] + deltas[1] + deltas[2]) / 3.0);
}

// Matrices that say which frame's state they were built from.
class MarkedWindow : public Window {
public:
    // mark tags the matrices: the projection is mark × identity and the view a translation by
    // (mark, mark, mark).
    float mark = 1.0f;
    int projectionCalls = 0;
    int viewCalls = 0;

    glm::mat4 projectionMatrix() override {
        ++projectionCalls;
        return glm::mat4(mark);
    }
    glm::mat4 viewMatrix() override {
        ++viewCalls;
        return glm::translate(glm::mat4(1.0f), glm::vec3(mark));
    }
};

using ProviderTest = WindowTest<MarkedWindow>;

TEST_F(ProviderTest, OverriddenMatricesReachRenderAndAreTakenBeforeTick) {
    std::vector<float> renderedMarks;
    window.setTickCallback([&](Window*, double) {
        // When frame n's tick runs, n − 1 renders are done and n matrix pairs have been fetched,
        // so the matrices are taken once per frame, before tick.
        EXPECT_EQ(window.projectionCalls, static_cast<int>(renderedMarks.size()) + 1);
        EXPECT_EQ(window.viewCalls, static_cast<int>(renderedMarks.size()) + 1);
        window.mark += 1.0f;
        return 0;
    });
    window.setRenderCallback([&](Window* w, double, const glm::mat4& projection, const glm::mat4& view) {
        // projection[0][0] recovers the mark the matrices were built with.
        const float mark = projection[0][0];
        EXPECT_EQ(projection, glm::mat4(mark));
        EXPECT_EQ(view, glm::translate(glm::mat4(1.0f), glm::vec3(mark)));
        renderedMarks.push_back(mark);
        if (renderedMarks.size() == 3) closeWindow(w);
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    // Each frame renders with the state from before its own tick.
    EXPECT_EQ(renderedMarks, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

TEST_F(GlTest, DepthTestAndViewportOnlyAroundRender) {
    int frames = 0;
    window.setTickCallback([&](Window*, double) {
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "frame " << frames + 1;
        // A viewport set in tick must not reach render; render expects the full framebuffer again.
        glViewport(0, 0, 10, 10);
        return 0;
    });
    window.setRenderCallback([&](Window* w, double, const glm::mat4&, const glm::mat4&) {
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(currentViewport(), (std::array<GLint, 4>{0, 0, 1280, 720}));
        if (++frames == 2) closeWindow(w);
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(frames, 2);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

class VsyncTest : public ::testing::TestWithParam<bool> {};

TEST_P(VsyncTest, EveryFrameSetsSwapInterval) {
    const bool vsync = GetParam();
    // Builds its own window so that the swap interval passed to create is the one under test.
    Window window;
    ASSERT_EQ(window.create(320, 240, "Quillbeck vsync test", false, 0, vsync), 0);
    // Swap intervals set during creation are discarded so that only the loop's are counted: one
    // per frame, 1 with vsync and 0 without.
    GlfwSpy::get().swapIntervals.clear();
    int frames = 0;
    window.setTickCallback([&](Window* w, double) {
        if (++frames == 3) closeWindow(w);
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(GlfwSpy::get().swapIntervals, std::vector<int>(3, vsync ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(, VsyncTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// Installs a callback that keeps `token` alive and calls `called` when invoked.
using Installer = std::function<void(Window&, std::shared_ptr<int> token, std::function<void()> called)>;

struct SetterCase {
    const char* name;
    Installer install;
    std::function<void(Window&)> trigger;
};

void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }

// The Tick and Render callbacks return 1, so run stops after the first call and prints an error;
// each other trigger calls its handler once.
const SetterCase setterCases[] = {
    {"Tick",
     [](Window& w, std::shared_ptr<int> token, std::function<void()> called) {
         // The lambda holds a copy of token, so the token lives exactly as long as the stored
         // callback.
         w.setTickCallback([token, called](Window*, double) {
             called();
             return 1;
         });
     },
     [](Window& w) { w.run(); }},
    {"Render",
     [](Window& w, std::shared_ptr<int> token, std::function<void()> called) {
         w.setRenderCallback([token, called](Window*, double, const glm::mat4&, const glm::mat4&) {
             called();
             return 1;
         });
     },
     [](Window& w) { w.run(); }},
    {"Resize",
     [](Window& w, std::shared_ptr<int> token, std::function<void()> called) {
         w.setResizeCallback([token, called](Window*, int, int) { called(); });
     },
     [](Window& w) { w.onFramebufferSize(800, 600); }},
    {"MouseButton",
     [](Window& w, std::shared_ptr<int> token, std::function<void()> called) {
         w.setMouseButtonCallback([token, called](Window*, int, int, int) { called(); });
     },
     [](Window& w) { w.onMouseButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0); }},
    {"CursorPos",
     [](Window& w, std::shared_ptr<int> token, std::function<void()> called) {
         w.setCursorPosCallback([token, called](Window*, double, double) { called(); });
     },
     [](Window& w) { w.onCursorPos(1, 2); }},
    {"Key",
     [](Window& w, std::shared_ptr<int> token, std::function<void()> called) {
         w.setKeyCallback([token, called](Window*, int, int, int, int) { called(); });
     },
     [](Window& w) { w.onKey(GLFW_KEY_A, 38, GLFW_PRESS, 0); }},
    {"Scroll",
     [](Window& w, std::shared_ptr<int> token, std::function<void()> called) {
         w.setScrollCallback([token, called](Window*, double, double) { called(); });
     },
     [](Window& w) { w.onScroll(0, 0); }},
    {"Char",
     [](Window& w, std::shared_ptr<int> token, std::function<void()> called) {
         w.setCharCallback([token, called](Window*, char32_t) { called(); });
     },
     [](Window& w) { w.onChar(U'a'); }},
};

class SetterTest : public GlTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SetterTest, SecondCallbackReplacesAndDestroysFirst) {
    const SetterCase& c = GetParam();
    std::vector<std::string> calls;
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    const std::weak_ptr<int> firstAlive = first;
    const std::weak_ptr<int> secondAlive = second;

    // After the move, the installed callback is the only owner of first, so firstAlive expires
    // only when that callback is destroyed.
    c.install(window, std::move(first), [&] { calls.push_back("first"); });
    EXPECT_FALSE(firstAlive.expired());
    c.install(window, std::move(second), [&] { calls.push_back("second"); });
    // Installing the second callback must destroy the first at once, not merely stop calling it.
    EXPECT_TRUE(firstAlive.expired());
    EXPECT_FALSE(secondAlive.expired());

    StderrCapture capture;
    c.trigger(window);
    // The error text from Tick and Render is captured and not checked here.
    capture.text();
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
}

INSTANTIATE_TEST_SUITE_P(, SetterTest, ::testing::ValuesIn(setterCases),
                         [](const ::testing::TestParamInfo<SetterCase>& info) { return info.param.name; });

// Window can be neither copied nor moved, so each test builds its window in place and passes it by
// reference or pointer.
static_assert(!std::is_copy_constructible_v<Window> && !std::is_copy_assignable_v<Window>);
static_assert(!std::is_move_constructible_v<Window> && !std::is_move_assignable_v<Window>);

}  // namespace
