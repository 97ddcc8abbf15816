// Window::projectToPixels: a world point in framebuffer pixels, top-left origin, under the
// matrices the frame's callbacks receive; empty behind the camera or beyond the clip planes.

#include "tests/window/TestWindow.h"

#include <glm/gtc/matrix_transform.hpp>

#include <limits>
#include <optional>

namespace {

using quillbeck::test::resizeAsOnX11;
using quillbeck::test::TestWindow;
using quillbeck::test::WindowTest;

// WindowTest creates the window at 1280 x 720 before each test, so framebuffer sizes start there
// unless a test resizes.
class ProjectToPixelsTest : public WindowTest<TestWindow> {
protected:
    // glm::project of the window's own matrices over the framebuffer, its y turned downwards.
    glm::vec2 expected(glm::vec3 world, const glm::mat4& projection, const glm::mat4& view) {
        // The origin sits at the bottom-left, as glm::project expects, and the size is taken in
        // framebuffer pixels, not window-area units.
        const glm::vec4 viewport{0.0f, 0.0f, window.getFramebufferWidth(), window.getFramebufferHeight()};
        const glm::vec3 projected = glm::project(world, view, projection, viewport);
        // glm::project counts y upwards from the bottom, so it is subtracted from the height to
        // get a top-left origin: a projected y of 180 in a 720-high framebuffer becomes 540.
        return {projected.x, viewport.w - projected.y};
    }
};

TEST_F(ProjectToPixelsTest, AgreesWithGlmProjectOfTheWindowsMatrices) {
    // Every point lies within about 5.2 units of the origin, which is nearer than any camera
    // distance below, so none should fall outside the clip volume.
    const glm::vec3 points[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                {0.0f, 0.0f, 1.0f}, {2.0f, -1.5f, 3.0f}, {-4.0f, 2.0f, -2.5f}};
    const struct {
        const char* name;
        bool perspective;
        float yaw, pitch, distance;
        glm::ivec2 size;
    } cameras[] = {
        {"default", true, 0.0f, 0.0f, 10.0f, {1280, 720}},
        {"turned and raised", true, 35.0f, 25.0f, 8.0f, {1280, 720}},
        {"orthographic", false, -60.0f, -30.0f, 12.0f, {1280, 720}},
        {"resized", true, 120.0f, 10.0f, 15.0f, {800, 600}},
    };
    for (const auto& camera : cameras) {
        SCOPED_TRACE(camera.name);
        camera.perspective ? window.enablePerspective() : window.enableOrthographic();
        ASSERT_TRUE(window.setOrbit(camera.yaw, camera.pitch, camera.distance));
        // The resize comes last, so the matrices read next carry the aspect that projectToPixels
        // will use; only the "resized" camera changes it, to 800 x 600.
        resizeAsOnX11(window, camera.size.x, camera.size.y);
        const glm::mat4 projection = window.projectionMatrix();
        const glm::mat4 view = window.viewMatrix();
        for (const glm::vec3& point : points) {
            const std::optional<glm::vec2> pixels = window.projectToPixels(point);
            // An empty result here means a point inside the view was rejected, and there is
            // nothing left to compare, so the test stops.
            ASSERT_TRUE(pixels.has_value());
            const glm::vec2 reference = expected(point, projection, view);
            EXPECT_NEAR(pixels->x, reference.x, 1e-3f);
            EXPECT_NEAR(pixels->y, reference.y, 1e-3f);
        }
    }
    // The orbit target is the centre of the picture.
    resizeAsOnX11(window, 1280, 720);
    const std::optional<glm::vec2> centre = window.projectToPixels(window.getOrbitTarget());
    ASSERT_TRUE(centre.has_value());
    EXPECT_NEAR(centre->x, 640.0f, 1e-3f);
    EXPECT_NEAR(centre->y, 360.0f, 1e-3f);
}

// The default camera sits at (10, 0, 0) looking at the origin, near 0.1, far 100.
TEST_F(ProjectToPixelsTest, EmptyBehindTheCameraAndBeyondTheClipPlanes) {
    // The camera looks along -x, so the near plane lies at x = 9.9 and the far plane at x = -90:
    // 9.95 is 0.05 from the eye, and -95 is 105 away.
    const struct {
        const char* name;
        glm::vec3 point;
    } outside[] = {
        {"behind the camera", {20.0f, 0.0f, 0.0f}},
        {"behind the camera and off to the side", {11.0f, 30.0f, -50.0f}},
        {"at the eye", {10.0f, 0.0f, 0.0f}},
        {"nearer than the near plane", {9.95f, 0.0f, 0.0f}},
        {"beyond the far plane", {-95.0f, 0.0f, 0.0f}},
        {"not finite", {0.0f, std::numeric_limits<float>::infinity(), 0.0f}},
    };
    // In both modes the same depth range bounds the picture, so each point outside it must come
    // back empty.
    for (const bool perspective : {true, false}) {
        perspective ? window.enablePerspective() : window.enableOrthographic();
        for (const auto& c : outside) {
            EXPECT_FALSE(window.projectToPixels(c.point).has_value()) << c.name << (perspective ? "" : ", orthographic");
        }
        // At x = 9.8 the depth is 0.2, just past the near plane's 0.1; at x = -89 it is 99, just
        // short of the far plane's 100.
        EXPECT_TRUE(window.projectToPixels({9.8f, 0.0f, 0.0f}).has_value()) << "just beyond the near plane";
        EXPECT_TRUE(window.projectToPixels({-89.0f, 0.0f, 0.0f}).has_value()) << "just before the far plane";
    }
}

// Inside a frame the point lands where the render callback's own matrices put it, also
// when a provider replaces the camera's projection.
TEST_F(ProjectToPixelsTest, UsesTheMatricesTheCallbacksReceive) {
    // The provider's orthographic box replaces the camera's own projection, so a match below shows
    // that projectToPixels reads the provided matrix.
    window.projectionProvider = [](nuv::talmo::opengl::Window*) {
        return glm::ortho(-4.0f, 4.0f, -2.25f, 2.25f, 0.5f, 50.0f);
    };
    ASSERT_TRUE(window.setOrbit(30.0f, 20.0f, 10.0f));
    const glm::vec3 point{1.0f, 0.5f, -0.5f};
    int frames = 0;
    window.setRenderCallback([&](nuv::talmo::opengl::Window* w, double, const glm::mat4& projection,
                                 const glm::mat4& view) {
        const std::optional<glm::vec2> pixels = w->projectToPixels(point);
        EXPECT_TRUE(pixels.has_value());
        if (pixels) {
            const glm::vec2 reference = expected(point, projection, view);
            EXPECT_NEAR(pixels->x, reference.x, 1e-3f);
            EXPECT_NEAR(pixels->y, reference.y, 1e-3f);
        }
        // Closing after the second frame checks that the result still agrees once a frame has
        // already been drawn.
        if (++frames == 2) w->close();
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    // A count of exactly 2 shows that the callback ran and that close() stopped the loop right
    // after.
    EXPECT_EQ(frames, 2);
}

}  // namespace
