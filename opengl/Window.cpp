#include "opengl/Window.h"

#include "opengl/Messages.h"

#include "opengl/headless/HeadlessContext.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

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

void setContextHints() {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
}

// GLFW makes a new window's GLX context current while it creates the window, which
// libglvnd refuses while an EGL context is current, with an X error that ends the process:
// a headless window's context gives way first.
void yieldHeadlessContext() {
    if (HeadlessContext::current() != nullptr) GlContext::makeCurrent(nullptr);
}

// X11 keeps window sizes in 16 bits, and coordinates signed.
constexpr int windowSystemLargestSide = 32767;
// Every OpenGL 4.3 driver draws to framebuffers this large; only larger windows need the
// driver asked.
constexpr int sideNoDriverRefuses = 4096;

// The largest window side the driver can draw to, asked once per process through a hidden
// 1 x 1 window: the software drivers allocate a window's buffers from its size, and one
// beyond their limits ends the process inside the X library.
int largestWindowSide() {
    static int largest = 0;
    if (largest != 0) return largest;
    setContextHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    const GlContext::Id previous = GlContext::current();
    yieldHeadlessContext();
    GLFWwindow* probe = glfwCreateWindow(1, 1, "", nullptr, nullptr);
    if (probe == nullptr) {
        GlContext::makeCurrent(previous);
        // Without a context the real creation fails next, with GLFW's reason.
        return sideNoDriverRefuses;
    }
    glfwMakeContextCurrent(probe);
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    GlContext::makeCurrent(previous);
    glfwDestroyWindow(probe);
    largest = std::min({windowSystemLargestSide, static_cast<int>(viewport[0]), static_cast<int>(viewport[1]),
                        static_cast<int>(renderbuffer)});
    largest = std::max(largest, sideNoDriverRefuses);
    return largest;
}

// Reports why create() cannot make a window of these arguments; false when it can try.
bool refuseArguments(int width, int height, const char* title) {
    if (title == nullptr) {
        MessageLine() << "Cannot create window: the title is null";
        return true;
    }
    // GLFW asserts on negative sizes; its own message for 0 reads the same.
    if (width <= 0 || height <= 0) {
        MessageLine() << "Cannot create window: Invalid window size " << width << "x" << height;
        return true;
    }
    if (width <= sideNoDriverRefuses && height <= sideNoDriverRefuses) return false;
    const int largest = largestWindowSide();
    if (width <= largest && height <= largest) return false;
    MessageLine() << "Cannot create window: " << width << "x" << height
                  << " is larger than the driver's largest framebuffer, " << largest << "x" << largest;
    return true;
}

// GLFW forbids destroying a window from inside its own event callbacks, since it reads the
// window again after each one returns. A Window deleted there leaves its GLFW window here,
// hidden and detached, until no event dispatch is running.
int eventDispatchDepth = 0;
std::vector<GLFWwindow*> windowsToDestroy;

void destroyDetachedWindows() {
    if (eventDispatchDepth > 0) return;
    for (GLFWwindow* window : windowsToDestroy) glfwDestroyWindow(window);
    windowsToDestroy.clear();
}

// Runs a handler of the Window behind a GLFW window, unless that Window was deleted
// earlier in the same poll.
template <class Handler>
void dispatch(GLFWwindow* glfwWindow, Handler handler) {
    auto* window = static_cast<Window*>(glfwGetWindowUserPointer(glfwWindow));
    if (window == nullptr) return;
    struct Depth {
        Depth() { ++eventDispatchDepth; }
        ~Depth() { --eventDispatchDepth; }
    } depth;
    handler(*window);
}

}  // namespace

Window::~Window() {
    // Calls still running on the stack (a callback deleting its own Window) must not touch
    // this object once they return.
    for (CallFrame* frame = callFrames; frame != nullptr; frame = frame->outer) frame->windowDeleted = true;
    const GlContext::Id ours = context();
    if (ours == nullptr) {
        releaseCallbacks();
        return;
    }
    // Callbacks may own GL objects (a render callback holding a shader): release them while
    // this window's context exists and is current, even if another window's context was
    // made current since, and give that other context back afterwards.
    const GlContext::Id previous = GlContext::current();
    GlContext::makeCurrent(ours);
    releaseCallbacks();
    if (headless != nullptr) {
        headless.reset();
    } else {
        glfwSetWindowUserPointer(glfwWindow, nullptr);
        if (eventDispatchDepth > 0) {
            glfwHideWindow(glfwWindow);
            windowsToDestroy.push_back(glfwWindow);
        } else {
            destroyDetachedWindows();
            glfwDestroyWindow(glfwWindow);
        }
        glfwWindow = nullptr;
    }
    if (previous != nullptr && previous != ours) GlContext::makeCurrent(previous);
}

void Window::releaseCallbacks() {
    viewProvider = nullptr;
    projectionProvider = nullptr;
    resizeCallback = nullptr;
    charCallback = nullptr;
    scrollCallback = nullptr;
    keyCallback = nullptr;
    cursorPosCallback = nullptr;
    mouseButtonCallback = nullptr;
    renderCallback = nullptr;
    tickCallback = nullptr;
}

int Window::create(int width, int height, const char* title, bool resizable, int samples, bool vsync) {
    if (context() != nullptr) {
        reportError("Window already created");
        return -1;
    }
    // An error left from an earlier GLFW call would otherwise be reported as this one's.
    glfwGetError(nullptr);
    if (!glfwInit()) {
        reportInitFailure();
        return -1;
    }
    destroyDetachedWindows();
    if (refuseArguments(width, height, title)) return -1;
    this->width = static_cast<std::uint32_t>(width);
    this->height = static_cast<std::uint32_t>(height);
    this->vsync = vsync;

    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    setContextHints();
    glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SAMPLES, samples);
    glfwWindowHint(GLFW_DECORATED, GLFW_TRUE);

    glfwGetError(nullptr);
    const GlContext::Id previous = GlContext::current();
    yieldHeadlessContext();
    glfwWindow = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (glfwWindow == nullptr) {
        reportCreateFailure();
        GlContext::makeCurrent(previous);
        return -1;
    }
    glfwMakeContextCurrent(glfwWindow);
    glfwSetWindowUserPointer(glfwWindow, this);
    installEventCallbacks();
    glfwGetCursorPos(glfwWindow, &cursor.x, &cursor.y);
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
        dispatch(w, [&](Window& window) { window.onMouseButton(button, action, mods); });
    });
    glfwSetCursorPosCallback(glfwWindow, [](GLFWwindow* w, double x, double y) {
        dispatch(w, [&](Window& window) { window.onCursorPos(x, y); });
    });
    glfwSetKeyCallback(glfwWindow, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
        dispatch(w, [&](Window& window) { window.onKey(key, scancode, action, mods); });
    });
    glfwSetScrollCallback(glfwWindow, [](GLFWwindow* w, double xoffset, double yoffset) {
        dispatch(w, [&](Window& window) { window.onScroll(xoffset, yoffset); });
    });
    glfwSetWindowSizeCallback(glfwWindow, [](GLFWwindow* w, int width, int height) {
        dispatch(w, [&](Window& window) { window.windowSizeEvent(width, height); });
    });
    glfwSetFramebufferSizeCallback(glfwWindow, [](GLFWwindow* w, int width, int height) {
        dispatch(w, [&](Window& window) { window.framebufferSizeEvent(width, height); });
    });
    glfwSetCharCallback(glfwWindow, [](GLFWwindow* w, unsigned int codepoint) {
        dispatch(w, [&](Window& window) { window.onChar(static_cast<char32_t>(codepoint)); });
    });
    glfwSetWindowIconifyCallback(glfwWindow, [](GLFWwindow* w, int iconified) {
        dispatch(w, [&](Window& window) { window.onIconify(iconified == GLFW_TRUE); });
    });
}

int Window::run() {
    return runLoop(std::numeric_limits<std::uint64_t>::max());
}

int Window::runFrames(int count) {
    if (count < 0) {
        MessageLine() << "Cannot run " << count << " frames: the count is negative";
        return -1;
    }
    return runLoop(static_cast<std::uint64_t>(count));
}

int Window::runLoop(std::uint64_t frameLimit) {
    if (context() == nullptr || !projectionProvider || !viewProvider) {
        reportError("Cannot run a window that was not created");
        return -1;
    }
    // A frame with no slot, so that a callback deleting this Window tells the loop.
    struct RunFrame : CallFrame {
        explicit RunFrame(Window& window) : CallFrame{nullptr, window.callFrames, false, false}, window(window) {
            window.callFrames = this;
        }
        ~RunFrame() {
            if (!windowDeleted) window.callFrames = outer;
        }
        RunFrame(const RunFrame&) = delete;
        RunFrame& operator=(const RunFrame&) = delete;
        Window& window;
    } frame(*this);

    double previous = clockSeconds();
    for (std::uint64_t framesRun = 0; framesRun < frameLimit && !closeRequested();) {
        if (iconified) {
            // Nobody sees a minimised window: sleep until an event restores or closes it,
            // and do not count the pause as a frame.
            glfwWaitEvents();
            if (!frame.windowDeleted) endEventPoll();
            if (frame.windowDeleted) break;
            previous = glfwGetTime();
            continue;
        }
        // Another window's callbacks may have made their own context current.
        if (GlContext::current() != context()) GlContext::makeCurrent(context());
        if (glfwWindow != nullptr) glfwSwapInterval(vsync ? 1 : 0);
        const double now = clockSeconds();
        const float delta = static_cast<float>(now - previous);
        previous = now;
        frameTimes[frameCount % frameHistorySize] = delta;
        ++frameCount;
        ++framesRun;

        const glm::mat4 projection = projectionProvider(this);
        const glm::mat4 view = viewProvider(this);

        if (tickCallback) {
            const int rc = invoke(tickCallback, static_cast<double>(delta));
            if (rc != 0) reportError("Error in tick");
            if (rc != 0 || frame.windowDeleted) return rc;
        }
        glViewport(0, 0, static_cast<GLsizei>(framebufferWidth), static_cast<GLsizei>(framebufferHeight));
        glClearColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (renderCallback) {
            const int rc = invoke(renderCallback, static_cast<double>(delta), projection, view);
            if (rc != 0) reportError("Error in render");
            if (rc != 0 || frame.windowDeleted) return rc;
        }
        glDisable(GL_DEPTH_TEST);
        if (!finishFrame(frame)) break;
    }
    if (frame.windowDeleted) destroyDetachedWindows();
    return 0;
}

// Shows the frame and handles the events that came meanwhile; false when an event handler
// deleted the Window.
bool Window::finishFrame(const CallFrame& running) {
    if (headless != nullptr) {
        // Nothing shows the offscreen framebuffer; flushing hands the frame's work to the
        // driver as a swap would, so that frames do not pile up unsubmitted. No events come,
        // but the last poll's presses are over as after any poll.
        glFlush();
        beginEventPoll();
        return true;
    }
    glfwSwapBuffers(glfwWindow);
    beginEventPoll();
    glfwPollEvents();
    if (running.windowDeleted) return false;
    endEventPoll();
    destroyDetachedWindows();
    return true;
}

void Window::close() {
    if (glfwWindow != nullptr) glfwSetWindowShouldClose(glfwWindow, GLFW_TRUE);
    if (headless != nullptr) headlessClosed = true;
}

double Window::meanFrameTime() const {
    const std::size_t filled = frameCount < frameHistorySize ? static_cast<std::size_t>(frameCount)
                                                             : frameHistorySize;
    if (filled == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < filled; ++i) sum += frameTimes[i];
    return sum / static_cast<double>(filled);
}

void Window::setTickCallback(TickCallback callback) {
    markReplaced(&tickCallback);
    tickCallback = std::move(callback);
}
void Window::setRenderCallback(RenderCallback callback) {
    markReplaced(&renderCallback);
    renderCallback = std::move(callback);
}
void Window::setResizeCallback(ResizeCallback callback) {
    markReplaced(&resizeCallback);
    resizeCallback = std::move(callback);
}
void Window::setMouseButtonCallback(MouseButtonCallback callback) {
    markReplaced(&mouseButtonCallback);
    mouseButtonCallback = std::move(callback);
}
void Window::setCursorPosCallback(CursorPosCallback callback) {
    markReplaced(&cursorPosCallback);
    cursorPosCallback = std::move(callback);
}
void Window::setKeyCallback(KeyCallback callback) {
    markReplaced(&keyCallback);
    keyCallback = std::move(callback);
}
void Window::setScrollCallback(ScrollCallback callback) {
    markReplaced(&scrollCallback);
    scrollCallback = std::move(callback);
}

void Window::markReplaced(const void* slot) {
    for (CallFrame* frame = callFrames; frame != nullptr; frame = frame->outer) {
        if (frame->slot == slot) frame->replaced = true;
    }
}

void Window::setBackgroundColor(glm::vec4 color) { backgroundColor = color; }

void Window::onKey(int key, int scancode, int action, int mods) {
    recordKey(key, action);
    if (keyCallback) invoke(keyCallback, key, scancode, action, mods);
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
    if (resizeCallback) invoke(resizeCallback, width, height);
}

void Window::onIconify(bool iconified) { this->iconified = iconified; }

void Window::storeFramebufferSize(int width, int height) {
    framebufferWidth = static_cast<std::uint32_t>(width);
    framebufferHeight = static_cast<std::uint32_t>(height);
    if (width > 0 && height > 0) lastAspect = static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace nuv::talmo::opengl
