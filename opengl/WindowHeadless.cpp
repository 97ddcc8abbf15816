// Window: a window with no window system, its context made through EGL.

#include "opengl/Window.h"

#include "opengl/Messages.h"
#include "opengl/headless/HeadlessContext.h"

#include <chrono>
#include <string>

namespace nuv::talmo::opengl {

// Here, where HeadlessContext is complete.
Window::Window() = default;

int Window::createHeadless(int width, int height) {
    if (context() != nullptr) {
        MessageLine() << "Window already created";
        return -1;
    }
    if (width <= 0 || height <= 0) {
        MessageLine() << "Cannot create headless window: invalid size " << width << "x" << height
                      << " (needs at least 1x1)";
        return -1;
    }
    std::string reason;
    std::unique_ptr<HeadlessContext> made = HeadlessContext::create(width, height, reason);
    if (made == nullptr) {
        MessageLine() << "Cannot create headless window: " << reason;
        return -1;
    }
    headless = std::move(made);
    if (!GlContext::makeCurrent(headless->id())) {
        MessageLine() << "Cannot create headless window: EGL cannot make its context current";
        headless.reset();
        return -1;
    }
    // Debian's GLEW loads the context's entry points first and then GLX's, which need a GLX
    // display: with an EGL context current only that second part fails, and reports
    // GLEW_ERROR_NO_GLX_DISPLAY with every GL entry point loaded.
    const GLenum loaded = glewInit();
    if (loaded != GLEW_OK && loaded != GLEW_ERROR_NO_GLX_DISPLAY) {
        MessageLine() << "Cannot create headless window: GLEW initialization failure";
        headless.reset();
        return -1;
    }
    this->width = static_cast<std::uint32_t>(width);
    this->height = static_cast<std::uint32_t>(height);
    storeFramebufferSize(width, height);
    cursor = {0.0, 0.0};
    glViewport(0, 0, width, height);
    projectionProvider = [this](Window*) { return projectionMatrix(); };
    viewProvider = [this](Window*) { return viewMatrix(); };
    return 0;
}

GlContext::Id Window::context() const {
    if (headless != nullptr) return headless->id();
    return glfwWindow;
}

bool Window::closeRequested() const {
    if (headless != nullptr) return headlessClosed;
    return glfwWindowShouldClose(glfwWindow) == GLFW_TRUE;
}

double Window::clockSeconds() const {
    // GLFW's timer needs glfwInit, which needs a display.
    if (headless == nullptr) return glfwGetTime();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace nuv::talmo::opengl
