#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <functional>

namespace nuv::talmo::opengl {

class Window;

// A non-zero result of a tick or render callback ends Window::run with that value.
using TickCallback = std::function<int(Window* window, double delta)>;
using RenderCallback = std::function<int(Window* window, double delta, const glm::mat4& projection,
                                         const glm::mat4& view)>;
using ResizeCallback = std::function<void(Window* window, int width, int height)>;
using MatrixProvider = std::function<glm::mat4(Window* window)>;
using MouseButtonCallback = std::function<void(Window* window, int button, int action, int mods)>;
using CursorPosCallback = std::function<void(Window* window, double x, double y)>;
using KeyCallback = std::function<void(Window* window, int key, int scancode, int action, int mods)>;
using ScrollCallback = std::function<void(Window* window, double xoffset, double yoffset)>;

// One GLFW window with an OpenGL 4.3 core context, a frame loop and an orbit camera that
// looks at the origin.
//
// Threading: create, run, the handlers and destruction belong to the main thread, as GLFW
// requires. Input handlers run inside glfwPollEvents at the end of a frame, never during
// the tick or render callback.
//
// Errors are reported as one line on standard error plus a return code:
// create() returns -1 ("Cannot initialize glfw", "Cannot create window: <GLFW's reason>",
// "GLEW initialization failure"); run() returns the failing callback's value after
// "Error in tick" or "Error in render", or -1 when the window was never created.
//
// The destructor is not virtual: hold a Window (or a subclass) by its own type.
class Window {
public:
    static constexpr std::size_t frameHistorySize = 100;

    Window() = default;
    // Releases the callbacks, with this window's context current, before it destroys the
    // window; a different context that was current before is current again afterwards.
    ~Window();

    // GLFW keeps a pointer to this object, so it must stay where it is.
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    Window(Window&&) = delete;
    Window& operator=(Window&&) = delete;

    // Opens the window and makes its context current. 0 on success, -1 on failure.
    int create(int width, int height, const char* title, bool resizable, int samples, bool vsync);

    // Runs frames until the window is asked to close (0) or a callback fails (its value).
    int run();

    virtual glm::mat4 projectionMatrix();
    virtual glm::mat4 viewMatrix();
    // Unit vector from the origin towards the eye.
    glm::vec3 orbitDirection() const;

    void enablePerspective();
    void enableOrthographic();

    void setTickCallback(TickCallback callback);
    void setRenderCallback(RenderCallback callback);
    void setResizeCallback(ResizeCallback callback);
    void setMouseButtonCallback(MouseButtonCallback callback);
    void setCursorPosCallback(CursorPosCallback callback);
    void setKeyCallback(KeyCallback callback);
    void setScrollCallback(ScrollCallback callback);

    // When false, drags and the wheel leave the camera alone; events are still forwarded.
    // Turning control off during a drag ends the drag and gives the cursor back.
    void setCameraControl(bool enabled);
    // Degrees of yaw or pitch per pixel of cursor movement.
    void setRotateSpeed(float degreesPerPixel);
    // Change of distance per unit of vertical scroll.
    void setZoomSpeed(float distancePerStep);
    // Smallest (x) and largest (y) camera distance; the current distance is clamped at once.
    void setDistanceLimits(glm::vec2 limits);
    void setBackgroundColor(glm::vec4 color);

    GLFWwindow* handle() const { return glfwWindow; }
    std::uint32_t getWidth() const { return width; }
    std::uint32_t getHeight() const { return height; }
    bool isPerspective() const { return perspective; }
    bool hasCameraControl() const { return cameraControl; }
    bool isDragging() const { return dragging; }
    float getYaw() const { return yaw; }
    float getPitch() const { return pitch; }
    float getDistance() const { return distance; }
    glm::vec2 getDistanceLimits() const { return distanceLimits; }

    // Frames begun so far; slot (frameCount - 1) % 100 holds the latest delta in seconds.
    std::uint64_t getFrameCount() const { return frameCount; }
    const std::array<double, frameHistorySize>& getFrameTimes() const { return frameTimes; }
    // Mean over the filled slots of the ring, in seconds; 0 before the first frame.
    double meanFrameTime() const;

    // Input handlers; GLFW calls them through the window's user pointer.
    void onMouseButton(int button, int action, int mods);
    void onCursorPos(double x, double y);
    void onKey(int key, int scancode, int action, int mods);
    void onScroll(double xoffset, double yoffset);
    void onWindowSize(int width, int height);

protected:
    GLFWwindow* glfwWindow = nullptr;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    bool vsync = true;
    bool perspective = true;
    bool cameraControl = true;
    glm::vec4 backgroundColor{0.0f, 0.0f, 0.3f, 1.0f};
    std::array<double, frameHistorySize> frameTimes{};
    std::uint64_t frameCount = 0;
    bool dragging = false;
    float rotateSpeed = 0.1f;
    float zoomSpeed = 0.1f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float distance = 10.0f;
    double dragStartX;
    double dragStartY;
    glm::vec2 distanceLimits{0.1f, 25.0f};
    TickCallback tickCallback;
    RenderCallback renderCallback;
    MouseButtonCallback mouseButtonCallback;
    CursorPosCallback cursorPosCallback;
    KeyCallback keyCallback;
    ScrollCallback scrollCallback;
    ResizeCallback resizeCallback;
    MatrixProvider projectionProvider;
    MatrixProvider viewProvider;

private:
    void installEventCallbacks();
    void beginDrag();
    void endDrag();
    void centerCursor();
    void releaseCallbacks();
    float aspectRatio() const;

    // Width / height of the last client area with both sides non-zero; a minimised window
    // reports 0 x 0 and must not turn the projection into NaN.
    float lastAspect = 1280.0f / 720.0f;
};

}  // namespace nuv::talmo::opengl
