#pragma once

#include <glm/glm.hpp>

#include <functional>
#include <string>
#include <vector>

namespace quillbeck::test {

// What the code under test asks of GLFW. The window test executable interposes
// glfwSwapInterval, glfwSwapBuffers, glfwPollEvents, glfwWaitEvents, glfwDestroyWindow and
// glfwSetCursorPos (GlfwSpy.cpp): each records its call here, then hands it on to GLFW. The software driver offers no swap
// control and a virtual display has no one moving the pointer, so these calls have no other
// visible effect to check.
class GlfwSpy {
public:
    static GlfwSpy& get();

    std::vector<int> swapIntervals;   // every glfwSwapInterval argument
    // "swap", "poll", "wait" and "destroy" in call order; tests may add their own
    std::vector<std::string> calls;
    std::vector<glm::dvec2> cursorWarps;  // every glfwSetCursorPos target
    // Runs inside glfwPollEvents, after GLFW's own events, as one more event would.
    std::function<void()> duringPoll;
    // Runs inside glfwWaitEvents before GLFW waits; it must post an event (or restore the
    // window) when the wait is to return.
    std::function<void()> beforeWait;
};

}  // namespace quillbeck::test
