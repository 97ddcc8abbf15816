/*
 * These tests drive a real window with X input from xdotool and wmctrl and check the window's
 * camera, cursor, sizes, viewport and callbacks. Most of them hand the fixture's runScript a list
 * of steps. Each tick runs the current step's shell command once, then checks its done predicate
 * every frame until it holds, and the script closes the window after the last step. Two tests work
 * outside the script. One installs its own tick callback and a helper thread to minimise and
 * restore the window. The other calls the window's mouse handlers directly once waitUntilManaged
 * has let the window manager place the window.
 */
#include "tests/input/RealInputTest.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <functional>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using namespace quillbeck::test;

// Pressing at 200, 150 and moving to 740, 360 puts the pointer 100 pixels right of the centre at
// 640, 360. The expected 10 degrees of yaw means 0.1 degrees per pixel. The move step ends on the
// first frame whose yaw is non-zero.
TEST_F(RealInputTest, LeftDragOf100PixelsTurnsYawBy10Degrees) {
    std::vector<std::string> buttons;
    window.setMouseButtonCallback([&](Window*, int button, int action, int) {
        buttons.push_back(std::to_string(button) + (action == GLFW_PRESS ? " press" : " release"));
    });
    Script script({
        managed(),
        pointerAt(200, 150),
        {"left button down starts a drag", "xdotool mousedown 1", [&] { return window.isDragging(); }},
        {"move 100 px right of the centre", xdotoolOnWindow("mousemove --window %1 740 360"),
         [&] { return window.getYaw() != 0.0f; }},
        {"left button up ends the drag", "xdotool mouseup 1", [&] { return !window.isDragging(); }},
    });
    EXPECT_EQ(runScript(script), 0) << script.failure();
    EXPECT_EQ(script.failure(), "");
    EXPECT_NEAR(window.getYaw(), 10.0f, cameraTolerance);
    EXPECT_NEAR(window.getPitch(), 0.0f, cameraTolerance);
    // X button 1 arrives as GLFW button 0, the left button. Exactly one press and one release
    // means the drag's pointer warps added no button events.
    EXPECT_EQ(buttons, (std::vector<std::string>{"0 press", "0 release"}));

    // The cursor is back where the drag began, and visible.
    double x = 0;
    double y = 0;
    glfwGetCursorPos(window.handle(), &x, &y);
    EXPECT_EQ(x, 200.0);
    EXPECT_EQ(y, 150.0);
    EXPECT_EQ(glfwGetInputMode(window.handle(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

TEST_F(RealInputTest, WheelClickZoomsIn) {
    std::vector<std::array<double, 2>> scrolls;
    window.setScrollCallback([&](Window*, double xoffset, double yoffset) { scrolls.push_back({xoffset, yoffset}); });
    Script script({
        managed(),
        pointerAt(640, 360),
        {"one wheel click forward", "xdotool click 4", [&] { return !scrolls.empty(); }},
    });
    EXPECT_EQ(runScript(script), 0) << script.failure();
    EXPECT_EQ(scrolls, (std::vector<std::array<double, 2>>{{0.0, 1.0}}));
    EXPECT_NEAR(window.getDistance(), 9.9f, cameraTolerance);
}

// Real keys, buttons and pointer moves reach the window's input state, down and up again.
TEST_F(RealInputTest, InputStateFollowsRealKeysButtonsAndPointer) {
    // A step with an empty command only waits, because Script skips shell() for it. Here it makes
    // sure GLFW reports the pointer at 200, 150 before any key is sent.
    Script script({
        managed(),
        pointerAt(200, 150),
        {"cursor state at 200, 150", "", [&] { return window.cursorPosition() == glm::dvec2(200, 150); }},
        {"Shift held", xdotoolOnWindow("windowactivate --sync %1 keydown shift"),
         [&] { return window.isKeyDown(GLFW_KEY_LEFT_SHIFT); }},
        {"Shift let go", "xdotool keyup shift", [&] { return !window.isKeyDown(GLFW_KEY_LEFT_SHIFT); }},
        {"right button held", "xdotool mousedown 3", [&] { return window.isMouseButtonDown(GLFW_MOUSE_BUTTON_RIGHT); }},
        {"pointer moved with the button held", xdotoolOnWindow("mousemove --window %1 333 222"),
         [&] { return window.cursorPosition() == glm::dvec2(333, 222); }},
        {"right button let go", "xdotool mouseup 3", [&] { return !window.isMouseButtonDown(GLFW_MOUSE_BUTTON_RIGHT); }},
    });
    EXPECT_EQ(runScript(script), 0) << script.failure();
    EXPECT_EQ(script.failure(), "");
    // Holding Shift must set only the left Shift key, and right-button presses must leave the left
    // button up.
    EXPECT_FALSE(window.isKeyDown(GLFW_KEY_RIGHT_SHIFT)) << "only the key pressed";
    EXPECT_FALSE(window.isMouseButtonDown(GLFW_MOUSE_BUTTON_LEFT)) << "only the button pressed";
}

// Returns the current context's viewport as x, y, width and height.
std::array<GLint, 4> currentViewport() {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

// wmctrl's "-e 0,0,0,800,600" asks for gravity 0, position 0,0 and size 800x600. The first step
// ends when the last resize callback reports 800x600. The second step waits until a rendered frame
// has that viewport.
TEST_F(RealInputTest, WindowManagerResizeUpdatesSizeViewportAndCallback) {
    std::vector<std::array<int, 2>> resizes;
    std::array<GLint, 4> viewportInCallback{};
    std::array<std::uint32_t, 2> windowSizeInCallback{};
    window.setResizeCallback([&](Window* w, int width, int height) {
        resizes.push_back({width, height});
        viewportInCallback = currentViewport();
        windowSizeInCallback = {w->getWidth(), w->getHeight()};
    });
    std::array<GLint, 4> renderViewport{};
    window.setRenderCallback([&](Window*, double, const glm::mat4&, const glm::mat4&) {
        renderViewport = currentViewport();
        return 0;
    });
    const std::array<GLint, 4> resized{0, 0, 800, 600};
    Script script({
        managed(),
        {"resized by the window manager", "wmctrl -r '" + title() + "' -e 0,0,0,800,600",
         [&] { return !resizes.empty() && resizes.back() == std::array<int, 2>{800, 600}; }},
        {"a frame drawn at the new size", "", [&] { return renderViewport == resized; }},
    });
    EXPECT_EQ(runScript(script), 0) << script.failure();
    EXPECT_EQ(window.getWidth(), 800u);
    EXPECT_EQ(window.getHeight(), 600u);
    // On X11 the framebuffer is as large as the window.
    EXPECT_EQ(window.getFramebufferWidth(), 800u);
    EXPECT_EQ(window.getFramebufferHeight(), 600u);
    // This is an ASSERT so that resizes.back() below is never read from an empty vector.
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(resizes.back(), (std::array<int, 2>{800, 600}));
    EXPECT_EQ(viewportInCallback, resized);
    // X11 sends the framebuffer size first; the window size is current all the same.
    EXPECT_EQ(windowSizeInCallback, (std::array<std::uint32_t, 2>{800, 600}));
    EXPECT_EQ(renderViewport, resized);
}

// Process CPU time, all threads, in seconds.
double processCpuSeconds() {
    // CLOCK_PROCESS_CPUTIME_ID sums every thread's CPU time, including the helper thread's, which
    // mostly sleeps.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Minimised by the window manager, the loop sleeps in glfwWaitEvents: no frames, next to
// no CPU. A helper thread waits until the window manager shows the window as iconic,
// measures the process's CPU time over a second, and restores the window.
TEST_F(RealInputTest, MinimisedWindowRestsUntilRestored) {
    ASSERT_TRUE(waitUntilManaged());
    // The search prints the window id. xargs hands it to xprop, and grep exits 0 only when
    // WM_STATE reads Iconic, so shell(iconic) becomes true once the window is minimised.
    const std::string iconic = xdotoolOnWindow("") + " | xargs -I{} xprop -id {} WM_STATE | grep -q Iconic";
    // The helper thread writes this flag and the main loop's tick callback reads it, so it is
    // atomic.
    std::atomic<bool> restored{false};
    double cpuShare = -1.0;
    std::string helperFailure;
    std::thread helper;
    std::vector<double> tickTimes;
    std::uint64_t framesBeforeRestore = 0;
    // Returning 1 from the tick callback ends run() with 1, which the EXPECT on run() below
    // catches.
    window.setTickCallback([&](Window* w, double) {
        tickTimes.push_back(glfwGetTime());
        // Only the second tick minimises the window, so exactly one helper thread starts and a
        // frame has been drawn first.
        if (tickTimes.size() == 2) {
            if (!shell(xdotoolOnWindow("windowminimize %1"))) return 1;
            helper = std::thread([&] {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(stepTimeoutSeconds);
                while (!shell(iconic)) {
                    // On timeout the helper records the failure but still measures and restores
                    // the window, so run() still ends.
                    if (std::chrono::steady_clock::now() > deadline) {
                        helperFailure = "the window manager did not minimise the window";
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                // Let the loop reach its wait first.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const double cpuBefore = processCpuSeconds();
                const auto wallBefore = std::chrono::steady_clock::now();
                std::this_thread::sleep_for(std::chrono::seconds(1));
                // CPU seconds divided by wall seconds. For example, 0.02 s of CPU over 1.0 s of
                // wall time gives 0.02, which is 2% of one core.
                cpuShare = (processCpuSeconds() - cpuBefore) /
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
                // The flag is set before windowactivate, so the first tick after the restore can
                // take its frame count as the baseline.
                restored = true;
                if (!shell(xdotoolOnWindow("windowactivate %1"))) helperFailure = "windowactivate failed";
            });
        }
        if (restored && framesBeforeRestore == 0) framesBeforeRestore = w->getFrameCount();
        // The window closes only after two frames have been drawn since the restore, which shows
        // the loop renders again.
        if (restored && w->getFrameCount() >= framesBeforeRestore + 2) w->close();
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    // The thread is joined after run() returns because its lambda holds references to this test's
    // locals.
    helper.join();
    EXPECT_EQ(helperFailure, "");
    EXPECT_FALSE(window.isIconified());
    // The loop slept through the helper's second of measuring: some gap between two ticks
    // spans it.
    double longestGap = 0.0;
    for (std::size_t i = 1; i < tickTimes.size(); ++i) longestGap = std::max(longestGap, tickTimes[i] - tickTimes[i - 1]);
    EXPECT_GT(longestGap, 1.0);
    // Rendering would take a whole core; a loop at rest takes next to nothing. Printed for
    // the record.
    std::printf("CPU while minimised: %.2f%% of one core\n", cpuShare * 100.0);
    EXPECT_GE(cpuShare, 0.0);
    // The limit 0.1 is a tenth of one core.
    EXPECT_LT(cpuShare, 0.1);
}

// The close step's predicate is always false, so only the window closing can end run(). A step
// timeout would instead end it with 1.
TEST_F(RealInputTest, WindowManagerCloseEndsRunWithZero) {
    Script script({
        managed(),
        {"closed by the window manager", "wmctrl -c '" + title() + "'", [] { return false; }},
    });
    EXPECT_EQ(runScript(script), 0) << script.failure();
    EXPECT_EQ(script.failure(), "");
    // A count of one means the managed step finished and the close step had started, but the close
    // step never counted as done.
    EXPECT_EQ(script.stepsDone(), 1u);
}

TEST_F(RealInputTest, KeyCallbackClosingEndsRunWithZero) {
    std::vector<int> keys;
    window.setKeyCallback([&](Window* w, int key, int, int action, int) {
        // Only presses are recorded, so an Escape release arriving after the close does not change
        // the expected list.
        if (action != GLFW_PRESS) return;
        keys.push_back(key);
        if (key == GLFW_KEY_ESCAPE) w->close();
    });
    Script script({
        managed(),
        {"Escape pressed in the window", xdotoolOnWindow("windowactivate --sync %1 key Escape"), [] { return false; }},
    });
    EXPECT_EQ(runScript(script), 0) << script.failure();
    EXPECT_EQ(script.failure(), "");
    EXPECT_EQ(keys, std::vector<int>{GLFW_KEY_ESCAPE});
}

// The drag warps the real pointer: to the centre on press and after every move, back to
// where it was on release. Checked on the display's own pointer, hence run serially.
TEST_F(RealInputTest, DragWarpsPointerToCentreAndBack) {
    auto cursor = [&] {
        std::array<double, 2> position{};
        glfwGetCursorPos(window.handle(), &position[0], &position[1]);
        return position;
    };
    ASSERT_TRUE(waitUntilManaged());
    const std::array<double, 2> start{100, 150};
    const std::array<double, 2> centre{640, 360};
    glfwSetCursorPos(window.handle(), start[0], start[1]);
    ASSERT_EQ(cursor(), start);

    // The handlers are called directly here, not through X events. glfwSetCursorPos moves the
    // display's real pointer that they warp.
    window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_EQ(cursor(), start) << "a release without a press moves nothing";
    EXPECT_FALSE(window.isDragging());

    window.onMouseButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    EXPECT_EQ(cursor(), start) << "only the left button drags";

    window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    EXPECT_EQ(cursor(), centre);
    EXPECT_EQ(glfwGetInputMode(window.handle(), GLFW_CURSOR), GLFW_CURSOR_HIDDEN);

    // The real pointer is moved first so the handler's warp starts from where it would be. An
    // offset of 100, 20 from the centre gives a yaw of 10 and a pitch of 2, which is 0.1 degrees
    // per pixel on both axes.
    glfwSetCursorPos(window.handle(), 740, 380);
    window.onCursorPos(740, 380);
    EXPECT_EQ(cursor(), centre);
    EXPECT_NEAR(window.getYaw(), 10.0f, cameraTolerance);
    EXPECT_NEAR(window.getPitch(), 2.0f, cameraTolerance);

    window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_EQ(cursor(), start);
    EXPECT_EQ(glfwGetInputMode(window.handle(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

}  // namespace
