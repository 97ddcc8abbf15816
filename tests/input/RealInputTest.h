#pragma once

// The fixture of the tests that drive a window with real X input (xdotool, wmctrl) under
// the window manager, each on a display of its own.

#include "tests/window/TestWindow.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace quillbeck::test {

using nuv::talmo::opengl::Window;

// Long enough for a loaded 2-core machine under AddressSanitizer; a step that takes longer
// has failed.
inline constexpr double stepTimeoutSeconds = 30.0;
inline constexpr float cameraTolerance = 1e-4f;

inline bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// One step of a scripted session: run a command once (xdotool, wmctrl), then wait, one
// frame at a time, until the window shows its effect.
struct Step {
    std::string what;
    std::string command;
    std::function<bool()> done;
};

// Drives steps from the tick callback while Window::run pumps the events; closes the
// window after the last step. A failing command or a step that times out ends the loop
// with 1 and names the step in failure().
class Script {
public:
    explicit Script(std::vector<Step> steps) : steps(std::move(steps)) {}

    int tick(Window* window) {
        if (next == steps.size()) {
            glfwSetWindowShouldClose(window->handle(), GLFW_TRUE);
            return 0;
        }
        Step& step = steps[next];
        if (!started) {
            started = true;
            startTime = glfwGetTime();
            if (!step.command.empty() && !shell(step.command)) return fail("command failed: " + step.command);
        }
        if (step.done()) {
            ++next;
            started = false;
        } else if (glfwGetTime() - startTime > stepTimeoutSeconds) {
            return fail("timed out: " + step.what);
        }
        return 0;
    }

    std::size_t stepsDone() const { return next; }
    const std::string& failure() const { return failed; }

private:
    int fail(std::string why) {
        failed = std::move(why);
        return 1;
    }

    std::vector<Step> steps;
    std::size_t next = 0;
    bool started = false;
    double startTime = 0.0;
    std::string failed;
};

// A window with a title no other test uses, so that xdotool and wmctrl find this one only.
class RealInputTest : public WindowTest<Window> {
protected:
    std::string title() const override {
        return std::string("Quillbeck input ") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               " " + std::to_string(getpid());
    }

    // The window manager has taken the window on (mapped and framed it).
    Step managed() const {
        return {"window manager lists the window", "", [t = title()] { return shell("wmctrl -l | grep -qF '" + t + "'"); }};
    }

    // xdotool acting on this window, e.g. "mousemove --window %1 10 20".
    std::string xdotoolOnWindow(const std::string& action) const {
        return "xdotool search --name '^" + title() + "$' " + action;
    }

    // Moves the pointer over the client area at (x, y) and waits until GLFW reports it there.
    Step pointerAt(int x, int y) {
        return {"pointer at " + std::to_string(x) + ", " + std::to_string(y),
                xdotoolOnWindow("mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y)),
                [this, x, y] {
                    double cx = 0;
                    double cy = 0;
                    glfwGetCursorPos(window.handle(), &cx, &cy);
                    return cx == x && cy == y;
                }};
    }

    // Pumps events until the window manager has placed the window, so that it no longer
    // moves under the pointer.
    bool waitUntilManaged() {
        const Step step = managed();
        for (const double start = glfwGetTime(); glfwGetTime() - start < stepTimeoutSeconds;) {
            glfwPollEvents();
            if (step.done()) return true;
        }
        return false;
    }

    // Runs the script from the tick callback; `eachTick`, when given, runs first in every tick.
    int runScript(Script& script, std::function<void(Window*)> eachTick = nullptr) {
        window.setTickCallback([&script, eachTick = std::move(eachTick)](Window* w, double) {
            if (eachTick) eachTick(w);
            return script.tick(w);
        });
        return window.run();
    }
};

}  // namespace quillbeck::test
