// The orbit camera's target, and the boxes frameBounds refuses.

#include "opengl/object/Bounds.h"
#include "tests/window/TestWindow.h"
#include "tests/support/Constants.h"

#include <glm/gtc/matrix_transform.hpp>

#include <limits>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using nuv::talmo::opengl::object::Bounds;
using quillbeck::test::StderrCapture;
using quillbeck::test::WindowTest;

// Used to build targets and box corners that are not finite.
constexpr float inf = std::numeric_limits<float>::infinity();

using OrbitTargetTest = WindowTest<Window>;

// Moving the target moves the whole view with it: the camera looks at it from the same
// direction and distance as it looked at the origin.
TEST_F(OrbitTargetTest, TheViewFollowsTheTarget) {
    // Each target is compared with the origin under the same orbit at distance 6, which fixes the
    // -6 expected below.
    for (const glm::vec3 target : {glm::vec3(0.0f), glm::vec3(3, -2, 7.5f), glm::vec3(-100, 0.25f, 40)}) {
        SCOPED_TRACE(testing::Message() << target.x << ", " << target.y << ", " << target.z);
        ASSERT_TRUE(window.setOrbit(40.0f, -25.0f, 6.0f));
        ASSERT_TRUE(window.setOrbitTarget(glm::vec3(0.0f)));
        const glm::mat4 atOrigin = window.viewMatrix();
        ASSERT_TRUE(window.setOrbitTarget(target));
        const glm::mat4 view = window.viewMatrix();
        // The target must land on the view axis 6 units in front of the camera, which in view
        // space is -z.
        const glm::vec4 targetInView = view * glm::vec4(target, 1.0f);
        EXPECT_NEAR(targetInView.x, 0.0f, 1e-4f);
        EXPECT_NEAR(targetInView.y, 0.0f, 1e-4f);
        EXPECT_NEAR(targetInView.z, -6.0f, 1e-4f);
        // The view of the target equals the view of the origin after translating by -target;
        // compared element by element with a tolerance because of float rounding.
        const glm::mat4 shifted = atOrigin * glm::translate(glm::mat4(1.0f), -target);
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row) EXPECT_NEAR(view[column][row], shifted[column][row], 1e-4f);
    }
}

TEST_F(OrbitTargetTest, NonFiniteTargetsAndBadBoxesAreRefusedAndChangeNothing) {
    ASSERT_TRUE(window.setOrbitTarget({1, 2, 3}));
    // Saved so the checks at the end show that no refused call changed the target or either
    // matrix.
    const glm::mat4 view = window.viewMatrix();
    const glm::mat4 projection = window.projectionMatrix();
    for (const glm::vec3 target : {glm::vec3(quietNan, 0, 0), glm::vec3(0, inf, 0), glm::vec3(0, 0, -inf)}) {
        StderrCapture capture;
        EXPECT_FALSE(window.setOrbitTarget(target));
        // rfind with position 0 returns 0 only when the text starts with the prefix.
        EXPECT_EQ(capture.text().rfind("Invalid orbit target: ", 0), 0u);
    }
    const struct {
        Bounds box;
        const char* reason;
    } boxes[] = {
        {{{0, quietNan, 0}, {1, 1, 1}}, "needs finite corners"},
        {{{0, 0, 0}, {inf, 1, 1}}, "needs finite corners"},
        {{{0, 2, 0}, {1, 1, 1}}, "needs min <= max on every axis"},
        {{{-3e38f, -3e38f, -3e38f}, {3e38f, 3e38f, 3e38f}}, "too large to frame in single precision"},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.reason);
        StderrCapture capture;
        EXPECT_FALSE(window.frameBounds(b.box));
        const std::string text = capture.text();
        EXPECT_EQ(text.rfind("Invalid bounds: (", 0), 0u) << text;
        // The reason must appear in parentheses right before the newline.
        EXPECT_NE(text.find(std::string(" (") + b.reason + ")\n"), std::string::npos) << text;
    }
    EXPECT_EQ(window.getOrbitTarget(), glm::vec3(1, 2, 3));
    EXPECT_EQ(window.viewMatrix(), view);
    EXPECT_EQ(window.projectionMatrix(), projection);
}

// A box with no size, such as an empty model's, still gives finite matrices that see it.
TEST_F(OrbitTargetTest, APointIsFramedAsASmallSphere) {
    for (const glm::vec3 point : {glm::vec3(0.0f), glm::vec3(5000, -20, 3)}) {
        // A box whose two corners are the same point has no size.
        ASSERT_TRUE(window.frameBounds(Bounds{point, point}));
        const glm::vec4 clip = window.projectionMatrix() * window.viewMatrix() * glm::vec4(point, 1.0f);
        // A positive w means the point is in front of the camera.
        EXPECT_GT(clip.w, 0.0f);
        // After dividing by w every coordinate within [-1, 1] means the point is inside the view
        // volume.
        EXPECT_TRUE(glm::all(glm::lessThanEqual(glm::abs(glm::vec3(clip) / clip.w), glm::vec3(1.0f))));
        EXPECT_GT(window.getNearPlane(), 0.0f);
        // A near plane that is positive and closer than the orbit distance keeps the point from
        // being clipped.
        EXPECT_LT(window.getNearPlane(), window.getDistance());
    }
}

}  // namespace
