/*
 * Puts extern "C" definitions of six GLFW functions ahead of GLFW's own, so calls from the program
 * come here first. Each one logs its call in the shared GlfwSpy singleton. It then finds GLFW's
 * definition once through dlsym(RTLD_NEXT), keeps it in a function-local static and forwards the
 * call. glfwPollEvents runs the duringPoll hook after GLFW's poll, and glfwWaitEvents runs
 * beforeWait before GLFW blocks.
 */
#include "tests/window/GlfwSpy.h"

#include <GLFW/glfw3.h>

#include <dlfcn.h>

namespace quillbeck::test {

GlfwSpy& GlfwSpy::get() {
    // Built on first use and shared by every wrapper and test in the process.
    static GlfwSpy spy;
    return spy;
}

}  // namespace quillbeck::test

namespace {

// GLFW's own function of that name, found behind the definitions below.
template <class Function>
Function glfwOwn(const char* name) {
    // RTLD_NEXT skips this object's definitions, so the lookup finds GLFW's and not the wrapper
    // itself.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

using quillbeck::test::GlfwSpy;

extern "C" void glfwSwapInterval(int interval) {
    GlfwSpy::get().swapIntervals.push_back(interval);
    static const auto own = glfwOwn<void (*)(int)>("glfwSwapInterval");
    own(interval);
}

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    GlfwSpy::get().calls.push_back("swap");
    static const auto own = glfwOwn<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    own(window);
}

extern "C" void glfwPollEvents() {
    GlfwSpy::get().calls.push_back("poll");
    static const auto own = glfwOwn<void (*)()>("glfwPollEvents");
    own();
    if (GlfwSpy::get().duringPoll) GlfwSpy::get().duringPoll();
}

extern "C" void glfwSetCursorPos(GLFWwindow* window, double x, double y) {
    GlfwSpy::get().cursorWarps.push_back({x, y});
    static const auto own = glfwOwn<void (*)(GLFWwindow*, double, double)>("glfwSetCursorPos");
    own(window, x, y);
}

extern "C" void glfwWaitEvents() {
    GlfwSpy::get().calls.push_back("wait");
    // Runs before GLFW blocks, so the hook can post an event that lets the wait return.
    if (GlfwSpy::get().beforeWait) GlfwSpy::get().beforeWait();
    static const auto own = glfwOwn<void (*)()>("glfwWaitEvents");
    own();
}

extern "C" void glfwDestroyWindow(GLFWwindow* window) {
    GlfwSpy::get().calls.push_back("destroy");
    static const auto own = glfwOwn<void (*)(GLFWwindow*)>("glfwDestroyWindow");
    own(window);
}
