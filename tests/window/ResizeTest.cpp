/*
 * Feeds size events straight into Window's GLFW handlers and checks that the resize callback, the
 * stored sizes, the GL viewport and the projection aspect follow the framebuffer size rather than
 * the window area. Each ResizeCase lists the events in delivery order and the state expected
 * afterwards; the parameterised test replays them, checks what the callback could read at each
 * call, then runs one frame to confirm rendering sees the same viewport and aspect. A separate
 * test drags the camera under a 2x framebuffer scale and checks that the cursor is warped in
 * window-area coordinates.
 */
#include "tests/window/GlfwSpy.h"
#include "tests/window/TestWindow.h"

#include <array>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::currentViewport;
using quillbeck::test::GlfwSpy;
using quillbeck::test::WindowTest;

// The viewport that covers a whole framebuffer of this size, as x, y, width, height, for
// comparison with currentViewport().
std::array<GLint, 4> viewportOf(glm::ivec2 size) { return {0, 0, size.x, size.y}; }

// Width / height of a perspective projection: its y scale over its x scale.
float aspectOf(const glm::mat4& projection) { return projection[1][1] / projection[0][0]; }

// One of the two events GLFW delivers for a resize.
struct SizeEvent {
    enum Kind { Framebuffer, WindowArea } kind;
    glm::ivec2 size;
};

SizeEvent framebuffer(int width, int height) { return {SizeEvent::Framebuffer, {width, height}}; }
SizeEvent windowArea(int width, int height) { return {SizeEvent::WindowArea, {width, height}}; }

struct ResizeCase {
    const char* name;
    std::vector<SizeEvent> events;  // delivered to a 1280 x 720 window
    // Sizes passed to the resize callback, in order; an empty list means the callback must not
    // run.
    std::vector<glm::ivec2> callbacks;
    glm::ivec2 windowSize;
    glm::ivec2 framebufferSize;
    float aspect;  // of the projection afterwards
};

void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

constexpr float wide = 1280.0f / 720.0f;
constexpr float fourThirds = 4.0f / 3.0f;

// In the scaled cases the framebuffer is twice the window area, and the event order makes no
// difference to the single callback. "Minimised" still calls back with 0 x 0 but keeps the wide
// aspect.
const ResizeCase resizeCases[] = {
    {"X11Resize", {framebuffer(800, 600), windowArea(800, 600)}, {{800, 600}}, {800, 600}, {800, 600}, fourThirds},
    {"ScaledFramebufferFirst", {framebuffer(1600, 1200), windowArea(800, 600)}, {{1600, 1200}}, {800, 600},
     {1600, 1200}, fourThirds},
    {"ScaledWindowFirst", {windowArea(800, 600), framebuffer(1600, 1200)}, {{1600, 1200}}, {800, 600},
     {1600, 1200}, fourThirds},
    {"ScaleDoubles", {framebuffer(2560, 1440)}, {{2560, 1440}}, {1280, 720}, {2560, 1440}, wide},
    {"WindowAreaAloneKeepsFramebuffer", {windowArea(640, 480)}, {}, {640, 480}, {1280, 720}, wide},
    {"RepeatedEventsCallBackOnce",
     {framebuffer(1600, 1200), windowArea(800, 600), framebuffer(1600, 1200), windowArea(800, 600)},
     {{1600, 1200}}, {800, 600}, {1600, 1200}, fourThirds},
    {"UnchangedSizeCallsNothing", {framebuffer(1280, 720), windowArea(1280, 720)}, {}, {1280, 720}, {1280, 720}, wide},
    {"Minimised", {framebuffer(0, 0), windowArea(0, 0)}, {{0, 0}}, {0, 0}, {0, 0}, wide},
    {"MinimisedThenRestoredScaled",
     {framebuffer(0, 0), windowArea(0, 0), framebuffer(1600, 1200), windowArea(800, 600)},
     {{0, 0}, {1600, 1200}}, {800, 600}, {1600, 1200}, fourThirds},
};

class FramebufferSizeTest : public WindowTest<Window>, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(FramebufferSizeTest, ViewportAspectAndCallbackFollowFramebuffer) {
    const ResizeCase& c = GetParam();
    std::vector<glm::ivec2> callbacks;
    window.setResizeCallback([&](Window* w, int width, int height) {
        EXPECT_EQ(w, &window);
        callbacks.push_back({width, height});
        // Everything the callback may read is already the framebuffer's.
        EXPECT_EQ(currentViewport(), viewportOf({width, height}));
        EXPECT_EQ(w->getFramebufferWidth(), static_cast<std::uint32_t>(width));
        EXPECT_EQ(w->getFramebufferHeight(), static_cast<std::uint32_t>(height));
        // With a zero height the width / height ratio cannot be formed, so the aspect is only
        // checked for a visible framebuffer.
        if (height > 0) {
            EXPECT_FLOAT_EQ(aspectOf(w->projectionMatrix()), static_cast<float>(width) / static_cast<float>(height));
        }
    });

    // The handlers are called directly in the listed order, without the GLFW event loop, so each
    // case controls exactly what arrives.
    for (const SizeEvent& event : c.events) {
        if (event.kind == SizeEvent::Framebuffer) {
            window.onFramebufferSize(event.size.x, event.size.y);
        } else {
            window.onWindowSize(event.size.x, event.size.y);
        }
    }

    EXPECT_EQ(callbacks, c.callbacks);
    EXPECT_EQ(glm::ivec2(window.getWidth(), window.getHeight()), c.windowSize);
    EXPECT_EQ(glm::ivec2(window.getFramebufferWidth(), window.getFramebufferHeight()), c.framebufferSize);
    EXPECT_EQ(currentViewport(), viewportOf(c.framebufferSize));
    EXPECT_FLOAT_EQ(aspectOf(window.projectionMatrix()), c.aspect);

    // The next frame draws to the whole framebuffer with the same projection.
    std::array<GLint, 4> renderViewport{};
    float renderAspect = 0.0f;
    // The frame records the viewport and projection it draws with, then closes, so run() returns
    // after this one frame.
    window.setRenderCallback([&](Window* w, double, const glm::mat4& projection, const glm::mat4&) {
        renderViewport = currentViewport();
        renderAspect = aspectOf(projection);
        w->close();
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(renderViewport, viewportOf(c.framebufferSize));
    EXPECT_FLOAT_EQ(renderAspect, c.aspect);
    EXPECT_EQ(callbacks, c.callbacks) << "a frame calls no resize callback";
}

// The empty prefix and the case names make up the test names, so each name must be a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(, FramebufferSizeTest, ::testing::ValuesIn(resizeCases),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

using ScaledDragTest = WindowTest<Window>;

TEST_F(ScaledDragTest, DragCentresCursorInScreenCoordinates) {
    // This sets a 2x scale: a framebuffer of 1600 x 1200 behind a window area of 800 x 600.
    window.onFramebufferSize(1600, 1200);
    window.onWindowSize(800, 600);
    // Warps recorded during setup and resizing are cleared, so only the drag's warps are compared.
    GlfwSpy::get().cursorWarps.clear();

    window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    // The cursor moves 100 and 20 units from the window-area centre (400, 300), which gives 10
    // degrees of yaw and 2 of pitch, 0.1 degree per unit.
    window.onCursorPos(400.0 + 100.0, 300.0 + 20.0);
    EXPECT_NEAR(window.getYaw(), 10.0f, 1e-4f);
    EXPECT_NEAR(window.getPitch(), 2.0f, 1e-4f);
    // Both warps land on the window-area centre (400, 300), not on the framebuffer centre (800,
    // 600).
    EXPECT_EQ(GlfwSpy::get().cursorWarps, (std::vector<glm::dvec2>{{400.0, 300.0}, {400.0, 300.0}}));
    window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
}

}  // namespace
