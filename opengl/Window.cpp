#include "opengl/Window.h"

#include "opengl/Messages.h"

#include <cstdlib>

namespace nuv::talmo::opengl {

namespace {

void reportError(const char* message) {
    MessageLine() << message;
}

// GLFW's description of its latest error on this thread, and its code.
struct GlfwError {
    int code;
    const char* description;
};

GlfwError takeGlfwError() {
    const char* description = nullptr;
    const int code = glfwGetError(&description);
    return {code, description != nullptr ? description : "unknown GLFW error"};
}

void reportInitFailure() {
    MessageLine line;
    line << "Cannot initialize glfw: " << takeGlfwError().description;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') line << " (is DISPLAY set?)";
}

void reportCreateFailure() {
    const GlfwError error = takeGlfwError();
    MessageLine line;
    line << "Cannot create window: " << error.description;
    // The driver cannot give the 4.3 core context the hints ask for; other codes (a bad
    // size, no pixel format) need no such hint.
    if (error.code == GLFW_VERSION_UNAVAILABLE || error.code == GLFW_API_UNAVAILABLE) {
        line << " (needs an OpenGL 4.3 core profile driver)";
    }
}

Window* windowOf(GLFWwindow* glfwWindow) {
    return static_cast<Window*>(glfwGetWindowUserPointer(glfwWindow));
}

}  // namespace

Window::~Window() {
    if (glfwWindow == nullptr) {
        releaseCallbacks();
        return;
    }
    // Callbacks may own GL objects (a render callback holding a shader): release them while
    // this window's context exists and is current, even if another window's context was
    // made current since, and give that other context back afterwards.
    GLFWwindow* previous = glfwGetCurrentContext();
    glfwMakeContextCurrent(glfwWindow);
    releaseCallbacks();
    glfwDestroyWindow(glfwWindow);
    if (previous != nullptr && previous != glfwWindow) glfwMakeContextCurrent(previous);
    glfwWindow = nullptr;
}

void Window::releaseCallbacks() {
    viewProvider = nullptr;
    projectionProvider = nullptr;
    resizeCallback = nullptr;
    scrollCallback = nullptr;
    keyCallback = nullptr;
    cursorPosCallback = nullptr;
    mouseButtonCallback = nullptr;
    renderCallback = nullptr;
    tickCallback = nullptr;
}

int Window::create(int width, int height, const char* title, bool resizable, int samples, bool vsync) {
    if (glfwWindow != nullptr) {
        reportError("Window already created");
        return -1;
    }
    // An error left from an earlier GLFW call would otherwise be reported as this one's.
    glfwGetError(nullptr);
    if (!glfwInit()) {
        reportInitFailure();
        return -1;
    }
    this->width = static_cast<std::uint32_t>(width);
    this->height = static_cast<std::uint32_t>(height);
    this->vsync = vsync;

    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SAMPLES, samples);
    glfwWindowHint(GLFW_DECORATED, GLFW_TRUE);

    glfwGetError(nullptr);
    glfwWindow = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (glfwWindow == nullptr) {
        reportCreateFailure();
        return -1;
    }
    glfwMakeContextCurrent(glfwWindow);
    glfwSetWindowUserPointer(glfwWindow, this);
    installEventCallbacks();
    int pixelsWide = 0;
    int pixelsHigh = 0;
    glfwGetFramebufferSize(glfwWindow, &pixelsWide, &pixelsHigh);
    storeFramebufferSize(pixelsWide, pixelsHigh);

    if (glewInit() != GLEW_OK) {
        reportError("GLEW initialization failure");
        return -1;
    }
    projectionProvider = [this](Window*) { return projectionMatrix(); };
    viewProvider = [this](Window*) { return viewMatrix(); };
    return 0;
}

void Window::installEventCallbacks() {
    glfwSetMouseButtonCallback(glfwWindow, [](GLFWwindow* w, int button, int action, int mods) {
        windowOf(w)->onMouseButton(button, action, mods);
    });
    glfwSetCursorPosCallback(glfwWindow, [](GLFWwindow* w, double x, double y) {
        windowOf(w)->onCursorPos(x, y);
    });
    glfwSetKeyCallback(glfwWindow, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
        windowOf(w)->onKey(key, scancode, action, mods);
    });
    glfwSetScrollCallback(glfwWindow, [](GLFWwindow* w, double xoffset, double yoffset) {
        windowOf(w)->onScroll(xoffset, yoffset);
    });
    glfwSetWindowSizeCallback(glfwWindow, [](GLFWwindow* w, int width, int height) {
        windowOf(w)->onWindowSize(width, height);
    });
    glfwSetFramebufferSizeCallback(glfwWindow, [](GLFWwindow* w, int width, int height) {
        windowOf(w)->onFramebufferSize(width, height);
    });
}

int Window::run() {
    if (glfwWindow == nullptr || !projectionProvider || !viewProvider) {
        reportError("Cannot run a window that was not created");
        return -1;
    }
    double previous = glfwGetTime();
    while (!glfwWindowShouldClose(glfwWindow)) {
        glfwSwapInterval(vsync ? 1 : 0);
        const double now = glfwGetTime();
        const float delta = static_cast<float>(now - previous);
        previous = now;
        frameTimes[frameCount % frameHistorySize] = delta;
        ++frameCount;

        const glm::mat4 projection = projectionProvider(this);
        const glm::mat4 view = viewProvider(this);

        if (tickCallback) {
            const int rc = tickCallback(this, delta);
            if (rc != 0) {
                reportError("Error in tick");
                return rc;
            }
        }
        glViewport(0, 0, static_cast<GLsizei>(framebufferWidth), static_cast<GLsizei>(framebufferHeight));
        glClearColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (renderCallback) {
            const int rc = renderCallback(this, delta, projection, view);
            if (rc != 0) {
                reportError("Error in render");
                return rc;
            }
        }
        glDisable(GL_DEPTH_TEST);
        glfwSwapBuffers(glfwWindow);
        glfwPollEvents();
    }
    return 0;
}

void Window::close() {
    if (glfwWindow != nullptr) glfwSetWindowShouldClose(glfwWindow, GLFW_TRUE);
}

double Window::meanFrameTime() const {
    const std::size_t filled = frameCount < frameHistorySize ? static_cast<std::size_t>(frameCount)
                                                             : frameHistorySize;
    if (filled == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < filled; ++i) sum += frameTimes[i];
    return sum / static_cast<double>(filled);
}

void Window::setTickCallback(TickCallback callback) { tickCallback = std::move(callback); }
void Window::setRenderCallback(RenderCallback callback) { renderCallback = std::move(callback); }
void Window::setResizeCallback(ResizeCallback callback) { resizeCallback = std::move(callback); }
void Window::setMouseButtonCallback(MouseButtonCallback callback) { mouseButtonCallback = std::move(callback); }
void Window::setCursorPosCallback(CursorPosCallback callback) { cursorPosCallback = std::move(callback); }
void Window::setKeyCallback(KeyCallback callback) { keyCallback = std::move(callback); }
void Window::setScrollCallback(ScrollCallback callback) { scrollCallback = std::move(callback); }

void Window::setBackgroundColor(glm::vec4 color) { backgroundColor = color; }

void Window::onKey(int key, int scancode, int action, int mods) {
    if (keyCallback) keyCallback(this, key, scancode, action, mods);
}

void Window::onWindowSize(int width, int height) {
    this->width = static_cast<std::uint32_t>(width);
    this->height = static_cast<std::uint32_t>(height);
}

void Window::onFramebufferSize(int width, int height) {
    // The callback hears of changes only: an event repeating the stored size (the one
    // create() read, or the last one) is not one.
    if (static_cast<std::uint32_t>(width) == framebufferWidth &&
        static_cast<std::uint32_t>(height) == framebufferHeight) {
        return;
    }
    storeFramebufferSize(width, height);
    glViewport(0, 0, width, height);
    if (resizeCallback) resizeCallback(this, width, height);
}

void Window::storeFramebufferSize(int width, int height) {
    framebufferWidth = static_cast<std::uint32_t>(width);
    framebufferHeight = static_cast<std::uint32_t>(height);
    if (width > 0 && height > 0) lastAspect = static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace nuv::talmo::opengl
