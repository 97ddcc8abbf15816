#pragma once

#include "opengl/GlContext.h"
#include "opengl/Image.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nuv::talmo::opengl {

struct Bounds;

class HeadlessContext;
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
// One character typed, as a Unicode code point.
using CharCallback = std::function<void(Window* window, char32_t codepoint)>;

// One GLFW window with an OpenGL 4.3 core context, a frame loop and an orbit camera that
// looks at the origin; or, made with createHeadless, the same without a window system: an
// offscreen framebuffer that frames render into and readPixels reads.
//
// Threading: create, run, the handlers and destruction belong to the main thread, as GLFW
// requires. Input handlers run inside glfwPollEvents at the end of a frame, never during
// the tick or render callback.
//
// Errors are reported as one line on standard error plus a return code:
// create() returns -1 ("Window already created", "Cannot initialize glfw: <GLFW's reason>",
// "Cannot create window: <reason>", "GLEW initialization failure"); run() returns the
// failing callback's value after "Error in tick" or "Error in render", or -1 when the window
// was never created. The camera setters refuse values that would leave the camera's limits
// or make a matrix non-finite with one line and false, changing nothing.
//
// Callbacks may change the window they run for. A callback that replaces or clears its own
// slot keeps what it captured until it returns. Deleting the Window from its tick or render
// callback ends run() when that callback returns, with its result; deleting it from an
// input or resize callback ends run() after that event poll, with 0. In the second case
// GLFW does not allow destroying the window inside its event dispatch: the window is hidden
// at once and destroyed after the poll (or, when the poll was not run()'s, at the next
// create(), run() frame or destruction of any Window).
//
// Sizes: width and height are the client area in screen coordinates (cursor positions,
// the drag centre); the framebuffer size is in pixels (viewport, aspect ratio, the resize
// callback). They are equal on X11; on scaled displays the framebuffer is larger.
class Window {
public:
    static constexpr std::size_t frameHistorySize = 100;

    Window();
    // Virtual so that a subclass may be held and destroyed through a Window pointer.
    // Releases the callbacks, with this window's context current, before it destroys the
    // window; a different context that was current before is current again afterwards.
    virtual ~Window();

    // GLFW keeps a pointer to this object, so it must stay where it is.
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    Window(Window&&) = delete;
    Window& operator=(Window&&) = delete;

    // Opens the window and makes its context current. 0 on success, -1 on failure. A Window
    // holds one window: called again while it has one, it writes "Window already created",
    // returns -1 and changes nothing.
    int create(int width, int height, const char* title, bool resizable, int samples, bool vsync);

    // Makes an OpenGL 4.3 core context with no window system and makes it current: no X
    // server or DISPLAY is needed. Its default framebuffer (GL name 0) is an offscreen
    // buffer of width x height pixels, RGBA8 colour with a 24-bit depth buffer, not
    // multisampled. Everything else works as for a window: run() and runFrames() with the
    // callbacks, the camera and its matrices, the objects, readPixels() and
    // saveScreenshot(). No input arrives, so the input state stays empty; the size never
    // changes, so the resize callback is not called; frames are not throttled (vsync does
    // not apply); close() ends run() after the frame. It uses EGL: Mesa's surfaceless
    // platform, else the first EGL device that gives such a context.
    // 0 on success; -1 and one line otherwise: "Window already created" (a Window holds one
    // window of either kind), "Cannot create headless window: <reason>" (a size below 1 or
    // beyond the driver's largest framebuffer, no EGL display with OpenGL 4.3 core, or
    // "GLEW initialization failure").
    int createHeadless(int width, int height);
    bool isHeadless() const { return headless != nullptr; }
    // This window's context, as GlContext::current() names it; null before creation.
    GlContext::Id context() const;

    // Runs frames until the window is asked to close (0) or a callback fails (its value).
    // Makes this window's context current for every frame, so that several windows may
    // take turns. While the window is minimised (iconified) it waits for events instead
    // of drawing: no tick or render call, nothing in the frame-time ring for the pause.
    int run();
    // Runs `count` frames as run() does, fewer when the window is asked to close first (0)
    // or a callback fails (its value); 0 when all ran. A minimised window's pause is not a
    // frame. A negative count writes "Cannot run <count> frames: the count is negative"
    // and returns -1 without a frame.
    int runFrames(int count);

    // Asks run() to return 0 once the current frame is over: that frame still swaps and
    // polls events. Callable from the tick, render and input callbacks. Called before run(),
    // the next run() returns 0 without a frame; so does every later run() of a headless
    // window, which nobody can reopen. Does nothing when there is no window.
    void close();

    virtual glm::mat4 projectionMatrix();
    virtual glm::mat4 viewMatrix();
    // Unit vector from the orbit target towards the eye.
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
    void setCharCallback(CharCallback callback);

    // When false, drags and the wheel leave the camera alone; events are still forwarded.
    // Turning control off during a drag ends the drag and gives the cursor back.
    void setCameraControl(bool enabled);
    // Degrees of yaw or pitch per pixel of cursor movement; negative turns the other way.
    // Refused unless within [-360, 360]: one line "Invalid rotate speed: <value> degrees
    // per pixel (...)", false, nothing changed.
    bool setRotateSpeed(float degreesPerPixel);
    // Change of distance per unit of vertical scroll; negative zooms the other way. Refused
    // unless finite: one line "Invalid zoom speed: <value> (...)", false, nothing changed.
    bool setZoomSpeed(float distancePerStep);
    // Smallest (x) and largest (y) camera distance; the current distance is clamped at once.
    // Refused unless minCameraLength <= x <= y <= maxCameraLength: one line "Invalid
    // distance limits: <values> (...)", false, nothing changed.
    bool setDistanceLimits(glm::vec2 limits);
    void setBackgroundColor(glm::vec4 color);

    // Places the camera, clamped as the mouse does: pitch to [-89, 89] degrees, distance to
    // the distance limits. Yaw, in degrees, is wrapped into [-180, 180] by whole turns:
    // values in that range stay as they are, larger ones come down to (-180, 180] and smaller
    // ones up to [-180, 180) (540 gives 180, -900 gives -180). Non-finite values are refused:
    // one line "Invalid orbit: <values> (needs finite values)", false, camera unchanged.
    bool setOrbit(float yawDegrees, float pitchDegrees, float distance);
    // Vertical field of view of the perspective projection, in degrees (default 45). Values
    // outside [0.001, 180) are refused: one line "Invalid field of view: <value> degrees
    // (...)", false, nothing changed.
    bool setFieldOfView(float degrees);
    // Near and far clip planes of both projections, in world units (default 0.1 and 100).
    // Refused unless minCameraLength <= near < far <= maxCameraLength: one line "Invalid
    // clip planes: <values> (...)", false, nothing changed.
    bool setClipPlanes(float nearPlane, float farPlane);

    // The range of camera distances and clip planes, in world units. Within it the
    // projection and view matrices stay finite for any window shape; beyond it single
    // precision overflows (the far plane times the near plane) or underflows (the length
    // of the eye vector).
    static constexpr float minCameraLength = 1e-6f;
    static constexpr float maxCameraLength = 1e12f;

    // The point the camera orbits and looks at (default the origin). Non-finite values are
    // refused: one line "Invalid orbit target: <values> (needs finite values)", false.
    bool setOrbitTarget(glm::vec3 target);
    // Aims the camera at the box: the target becomes its centre, and the distance is set so
    // that the box's bounding sphere fits both the vertical and the horizontal field of view
    // of the current framebuffer shape (the orthographic extent likewise), leaving a margin.
    // Distance limits, zoom speed and clip planes follow the box's size; yaw and pitch are
    // kept. Refused, with one line "Invalid bounds: <min> to <max> (...)" and false, for a
    // box with a non-finite corner or min above max on an axis. An empty box (a point)
    // frames a small sphere around it.
    bool frameBounds(const Bounds& bounds);
    // Orthographic projection in framebuffer pixels: (0, 0) is the top-left corner, x to the
    // right, y down, as Text's pen positions; depth -1 to 1. For 2D drawing with the
    // built-in shaders. A 0 x 0 framebuffer counts as 1 x 1.
    glm::mat4 pixelProjection() const;
    // Where `world` appears in framebuffer pixels, in the coordinates of pixelProjection()
    // and of Text's pen: (0, 0) the top-left corner, x to the right, y down. Taken under the
    // projection and view matrices the next frame's callbacks receive (the matrix providers,
    // as the camera stands now). Empty when the point lies behind the camera or outside the
    // near and far clip planes, or when the result is not finite; a point beside the view
    // gets coordinates outside the framebuffer.
    std::optional<glm::vec2> projectToPixels(glm::vec3 world);

    // The back buffer of the default framebuffer as RGBA8, top row first: the frame being
    // drawn when called from the render callback. After run() returns it is the last frame
    // where the driver keeps the back buffer through the swap (Mesa does); a driver that
    // discards it leaves those pixels undefined, so the render callback is the dependable
    // place. (The front buffer is no alternative: Mesa's software driver reads it back
    // black.) Leaves the caller's read and pack state as it was.
    // Without a window, with another context current or with a 0 x 0 framebuffer it writes
    // "Cannot read pixels: <reason>" and returns an empty image.
    Image readPixels() const;
    // readPixels() written to `path` as a PNG. The picture is written to a new file beside
    // `path` and renamed over it only once complete (writePngFile in opengl/PngFile.h), so a
    // file already there is either replaced whole or left as it was. A directory, FIFO,
    // device or socket at `path` is refused without blocking. On failure (no window, a 0 x 0
    // framebuffer, a path that cannot be written, a full disk) writes one line "Cannot save
    // screenshot "<path>": <reason>", leaves no partial or temporary file and returns false.
    bool saveScreenshot(const std::string& path) const;

    // Input state as the window's own handlers last saw it, after the camera's handling
    // and before the user callbacks, so a callback already sees its own event. Keys and
    // buttons are GLFW codes; unknown or out-of-range codes are never down. A key held
    // down repeats and stays down; GLFW sends releases when the window loses focus.
    bool isKeyDown(int glfwKey) const;
    bool isMouseButtonDown(int button) const;
    // The cursor in window coordinates (screen coordinates from the client area's top-left)
    // from the last cursor event, or where the camera's drag last warped it; read from GLFW
    // when the window is created.
    glm::dvec2 cursorPosition() const { return cursor; }
    // cursorPosition() in framebuffer pixels, the coordinates of pixelProjection() and Text's
    // pens: scaled by the framebuffer size over the window size (1 on X11; 2 on a display
    // scaled twice). While a side of the window is 0 (minimised) that side is not scaled.
    glm::vec2 cursorPixelPosition() const;

    // Input events of the frame: what the event poll before this frame's tick saw (run()
    // polls after each frame's swap; the polls while minimised count towards the next
    // frame). Before the first poll, the events since create(). Like the state above, an
    // event is counted before the user callbacks run. A key or button pressed and released
    // within one poll (a quick tap) was both pressed and released, though isKeyDown() never
    // saw it down. Key repeats are not presses. Unknown or out-of-range codes never count.
    bool wasKeyPressed(int glfwKey) const;
    bool wasKeyReleased(int glfwKey) const;
    bool wasMouseButtonPressed(int button) const;
    bool wasMouseButtonReleased(int button) const;
    // The wheel's offsets of the poll, summed: y positive forward, x sideways as GLFW gives it.
    glm::dvec2 scrollDelta() const { return polled.scroll; }
    // The characters typed in the poll, in order, as UTF-8 (a code point that is not a
    // Unicode scalar value, a surrogate or one past U+10FFFF, as U+FFFD).
    std::string typedText() const { return polled.text; }

    // The GLFW window; null for a headless window.
    GLFWwindow* handle() const { return glfwWindow; }
    std::uint32_t getWidth() const { return width; }
    std::uint32_t getHeight() const { return height; }
    std::uint32_t getFramebufferWidth() const { return framebufferWidth; }
    std::uint32_t getFramebufferHeight() const { return framebufferHeight; }
    bool isPerspective() const { return perspective; }
    bool hasCameraControl() const { return cameraControl; }
    bool isDragging() const { return dragging; }
    float getYaw() const { return yaw; }
    float getPitch() const { return pitch; }
    float getDistance() const { return distance; }
    glm::vec2 getDistanceLimits() const { return distanceLimits; }
    float getRotateSpeed() const { return rotateSpeed; }
    float getZoomSpeed() const { return zoomSpeed; }
    float getFieldOfView() const { return fieldOfView; }
    float getNearPlane() const { return nearPlane; }
    float getFarPlane() const { return farPlane; }
    glm::vec3 getOrbitTarget() const { return orbitTarget; }

    // Frames begun so far; slot (frameCount - 1) % 100 holds the latest delta in seconds.
    std::uint64_t getFrameCount() const { return frameCount; }
    const std::array<double, frameHistorySize>& getFrameTimes() const { return frameTimes; }
    // Mean over the filled slots of the ring, in seconds; 0 before the first frame.
    double meanFrameTime() const;

    // Input handlers; GLFW calls them through the window's user pointer. Events that reach
    // them while the Window is being deleted are dropped.
    void onMouseButton(int button, int action, int mods);
    void onCursorPos(double x, double y);
    void onKey(int key, int scancode, int action, int mods);
    void onScroll(double xoffset, double yoffset);
    // A character typed: recorded for typedText(), then passed to the char callback as it is.
    void onChar(char32_t codepoint);
    // A resize arrives as two events from the same glfwPollEvents: the window size (screen
    // coordinates) and the framebuffer size (pixels), in an order that varies by platform
    // (X11: framebuffer first). The window-size event only stores width and height. The
    // framebuffer-size event, when the size differs from the stored one, stores it, sets the
    // viewport and calls the resize callback with it, so the callback runs once per change
    // (also for 0 x 0, a minimised window). Inside the callback the framebuffer size is
    // current; width and height may still be the previous ones when the handlers are called
    // directly. Events from GLFW are paired first (see framebufferSizeEvent), so there both
    // are the sizes of the same resize.
    void onWindowSize(int width, int height);
    void onFramebufferSize(int width, int height);
    // Minimised (true) or restored (false); run() rests while minimised.
    void onIconify(bool iconified);
    bool isIconified() const { return iconified; }

protected:
    GLFWwindow* glfwWindow = nullptr;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::uint32_t framebufferWidth = 1280;
    std::uint32_t framebufferHeight = 720;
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
    double dragStartX = 0.0;
    double dragStartY = 0.0;
    glm::vec2 distanceLimits{0.1f, 25.0f};
    float fieldOfView = 45.0f;  // degrees
    float nearPlane = 0.1f;     // world units
    float farPlane = 100.0f;    // world units
    TickCallback tickCallback;
    RenderCallback renderCallback;
    MouseButtonCallback mouseButtonCallback;
    CursorPosCallback cursorPosCallback;
    KeyCallback keyCallback;
    ScrollCallback scrollCallback;
    CharCallback charCallback;
    ResizeCallback resizeCallback;
    MatrixProvider projectionProvider;
    MatrixProvider viewProvider;

    // GLFW's size events, paired. GLFW reports a resize as its framebuffer size, then its
    // window size; the window size of that resize is not to be had earlier (X11 answers a
    // query with the server's present size, which in a burst of resizes is already a later
    // one). So the framebuffer size waits for the window size that follows it, and the resize
    // callback sees both of one resize. One that no window size follows (a new display scale)
    // is handed on by the next framebuffer size or at the end of the poll.
    void framebufferSizeEvent(int width, int height);
    void windowSizeEvent(int width, int height);

private:
    // A callback running now, moved out of its slot for the call (see invoke). Frames form a
    // stack through `outer`; run() pushes one with no slot to learn of the Window's deletion.
    struct CallFrame {
        const void* slot;
        CallFrame* outer;
        bool replaced;
        bool windowDeleted;
    };

    // Calls the callback in `slot` with this Window and `args`. While it runs, the slot is
    // empty and the callable lives here, so the callback may replace or clear its slot, or
    // delete the Window, without freeing what it still uses. Moving a std::function
    // allocates nothing.
    template <class Callback, class... Args>
    auto invoke(Callback& slot, Args... args);
    // Marks the running calls of `slot` as replaced, so that they do not put their callable
    // back when they return.
    void markReplaced(const void* slot);

    void installEventCallbacks();
    int runLoop(std::uint64_t frameLimit);
    bool closeRequested() const;
    double clockSeconds() const;
    bool finishFrame(const CallFrame& running);
    void beginDrag();
    void endDrag();
    void centerCursor();
    void releaseCallbacks();
    void storeFramebufferSize(int width, int height);
    float aspectRatio() const;
    void recordKey(int key, int action);
    void recordMouseButton(int button, int action);
    void recordScroll(double xoffset, double yoffset);
    // Around each of run()'s event polls: the first forgets the previous frame's input events
    // (not the minimised waits', which add to the next frame's); the second hands on a
    // framebuffer size that no window size followed.
    void beginEventPoll();
    void endEventPoll();
    void applyPendingFramebufferSize();
    const char* pixelsUnavailable() const;
    Image readFramebuffer() const;

    // Width / height of the last framebuffer with both sides non-zero; a minimised window
    // reports 0 x 0 and must not turn the projection into NaN.
    float lastAspect = 1280.0f / 720.0f;
    bool iconified = false;
    CallFrame* callFrames = nullptr;
    // A headless window's context and framebuffer; null for a GLFW window.
    std::unique_ptr<HeadlessContext> headless;
    bool headlessClosed = false;

    glm::vec3 orbitTarget{0.0f};
    std::array<bool, GLFW_KEY_LAST + 1> keysDown{};
    std::array<bool, GLFW_MOUSE_BUTTON_LAST + 1> buttonsDown{};
    glm::dvec2 cursor{0.0};

    // The input events of one frame's poll; cleared, not freed, between polls.
    struct PolledInput {
        std::bitset<GLFW_KEY_LAST + 1> keysPressed;
        std::bitset<GLFW_KEY_LAST + 1> keysReleased;
        std::bitset<GLFW_MOUSE_BUTTON_LAST + 1> buttonsPressed;
        std::bitset<GLFW_MOUSE_BUTTON_LAST + 1> buttonsReleased;
        glm::dvec2 scroll{0.0};
        std::string text;  // UTF-8
    } polled;
    std::optional<glm::ivec2> pendingFramebufferSize;
};

template <class Callback, class... Args>
auto Window::invoke(Callback& slot, Args... args) {
    struct Frame : CallFrame {
        Frame(Window& window, Callback& slot)
            : CallFrame{&slot, window.callFrames, false, false}, window(window), slot(slot), running(std::move(slot)) {
            slot = nullptr;
            window.callFrames = this;
        }
        ~Frame() {
            if (windowDeleted) return;
            window.callFrames = outer;
            if (!replaced) slot = std::move(running);
        }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

        Window& window;
        Callback& slot;
        Callback running;
    } frame(*this, slot);
    return frame.running(this, args...);
}

}  // namespace nuv::talmo::opengl
