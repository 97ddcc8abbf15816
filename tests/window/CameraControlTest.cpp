/*
 * Tests the camera setters of Window against tables of cases. In the first table, each case starts
 * from a known camera and makes one call. It then checks the returned bool, the exact standard
 * error text, every camera field, and that the projection equals glm::perspective of the expected
 * values and stays finite in orthographic mode too. The second table sets a speed or distance
 * limits, feeds synthetic mouse and wheel events, and checks the camera's bounds and both matrices
 * after each event. Fixed tests cover clamping to changed limits, the orthographic matrix, and the
 * matrices that reach the render callback.
 */
#include "tests/support/GlTest.h"
#include "tests/window/TestWindow.h"
#include "tests/support/Constants.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::StderrCapture;
using quillbeck::test::WindowTest;

// Used with quietNan to feed non-finite values, which the expected messages print as "inf" and
// "nan".
constexpr float infinity = std::numeric_limits<float>::infinity();

// The state every case starts from, away from the defaults so that "unchanged" shows.
struct Camera {
    // The field order matches cameraOf and the brace lists in limitCases.
    float yaw;
    float pitch;
    float distance;
    float fieldOfView;
    float nearPlane;
    float farPlane;
};

// Refused cases expect exactly this state. Its distance 5 lies inside the default limits of 0.1 to
// 25.
constexpr Camera start{30, -20, 5, 60, 0.5f, 50};

Camera cameraOf(const Window& window) {
    return {window.getYaw(),         window.getPitch(),     window.getDistance(),
            window.getFieldOfView(), window.getNearPlane(), window.getFarPlane()};
}

// expected is the whole camera after the call, and error is the exact text the call must print.
struct LimitCase {
    const char* name;
    std::function<bool(Window&)> call;
    Camera expected;
    const char* error;  // empty when the call is accepted
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// Shortens the orbit rows of the table.
bool orbit(Window& w, float yaw, float pitch, float distance) { return w.setOrbit(yaw, pitch, distance); }

::testing::AssertionResult allFinite(const glm::mat4& m) {
    // glm is column-major, so m[column][row] walks every entry. The first entry that is not finite
    // is reported with its indices.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            if (!std::isfinite(m[column][row])) {
                return ::testing::AssertionFailure() << "entry [" << column << "][" << row << "] is " << m[column][row];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Yaw wraps by whole turns into -180 to 180, with both ends kept as given. For example, 185
// becomes -175, 540 becomes 180, -900 becomes -180, and 1e6 minus 2777 turns is 280, which becomes
// -80. Pitch clamps to plus or minus 89 and distance to 0.1 to 25. These clamps count as accepted,
// with no message. The field of view needs 0.001 <= degrees < 180, and the clip planes need 1e-6
// <= near < far <= 1e12. A refused call leaves every field unchanged.
const LimitCase limitCases[] = {
    {"OrbitInRange", [](Window& w) { return orbit(w, -45, 60, 12); }, {-45, 60, 12, 60, 0.5f, 50}, ""},
    {"OrbitPitchStopsAt89", [](Window& w) { return orbit(w, 0, 120, 10); }, {0, 89, 10, 60, 0.5f, 50}, ""},
    {"OrbitPitchStopsAtMinus89", [](Window& w) { return orbit(w, 0, -95, 10); }, {0, -89, 10, 60, 0.5f, 50}, ""},
    {"OrbitDistanceStopsAtNearest", [](Window& w) { return orbit(w, 0, 0, 0.01f); }, {0, 0, 0.1f, 60, 0.5f, 50}, ""},
    {"OrbitDistanceStopsAtFarthest", [](Window& w) { return orbit(w, 0, 0, 1000); }, {0, 0, 25, 60, 0.5f, 50}, ""},
    {"OrbitYaw180Kept", [](Window& w) { return orbit(w, 180, 0, 10); }, {180, 0, 10, 60, 0.5f, 50}, ""},
    {"OrbitYawMinus180Kept", [](Window& w) { return orbit(w, -180, 0, 10); }, {-180, 0, 10, 60, 0.5f, 50}, ""},
    {"OrbitYaw185Wraps", [](Window& w) { return orbit(w, 185, 0, 10); }, {-175, 0, 10, 60, 0.5f, 50}, ""},
    {"OrbitYawMinus185Wraps", [](Window& w) { return orbit(w, -185, 0, 10); }, {175, 0, 10, 60, 0.5f, 50}, ""},
    {"OrbitYaw540Wraps", [](Window& w) { return orbit(w, 540, 0, 10); }, {180, 0, 10, 60, 0.5f, 50}, ""},
    {"OrbitYawMinus900Wraps", [](Window& w) { return orbit(w, -900, 0, 10); }, {-180, 0, 10, 60, 0.5f, 50}, ""},
    {"OrbitYawFullTurns", [](Window& w) { return orbit(w, 720, 0, 10); }, {0, 0, 10, 60, 0.5f, 50}, ""},
    {"OrbitYawMillionWraps", [](Window& w) { return orbit(w, 1e6f, 0, 10); }, {-80, 0, 10, 60, 0.5f, 50}, ""},
    {"OrbitNanYawRefused", [](Window& w) { return orbit(w, quietNan, 0, 10); }, start,
     "Invalid orbit: yaw nan, pitch 0, distance 10 (needs finite values)\n"},
    {"OrbitInfiniteDistanceRefused", [](Window& w) { return orbit(w, 0, 0, infinity); }, start,
     "Invalid orbit: yaw 0, pitch 0, distance inf (needs finite values)\n"},

    {"FieldOfViewAccepted", [](Window& w) { return w.setFieldOfView(90); }, {30, -20, 5, 90, 0.5f, 50}, ""},
    {"FieldOfViewJustBelow180", [](Window& w) { return w.setFieldOfView(179.5f); }, {30, -20, 5, 179.5f, 0.5f, 50},
     ""},
    {"FieldOfViewZeroRefused", [](Window& w) { return w.setFieldOfView(0); }, start,
     "Invalid field of view: 0 degrees (needs 0.001 <= degrees < 180)\n"},
    {"FieldOfViewNegativeRefused", [](Window& w) { return w.setFieldOfView(-30); }, start,
     "Invalid field of view: -30 degrees (needs 0.001 <= degrees < 180)\n"},
    {"FieldOfView180Refused", [](Window& w) { return w.setFieldOfView(180); }, start,
     "Invalid field of view: 180 degrees (needs 0.001 <= degrees < 180)\n"},
    {"FieldOfViewNanRefused", [](Window& w) { return w.setFieldOfView(quietNan); }, start,
     "Invalid field of view: nan degrees (needs 0.001 <= degrees < 180)\n"},
    {"FieldOfViewTinyRefused", [](Window& w) { return w.setFieldOfView(1e-38f); }, start,
     "Invalid field of view: 1e-38 degrees (needs 0.001 <= degrees < 180)\n"},
    {"FieldOfViewSmallestAccepted", [](Window& w) { return w.setFieldOfView(0.001f); },
     {30, -20, 5, 0.001f, 0.5f, 50}, ""},

    {"ClipPlanesAccepted", [](Window& w) { return w.setClipPlanes(0.01f, 1000); }, {30, -20, 5, 60, 0.01f, 1000}, ""},
    {"ClipNearZeroRefused", [](Window& w) { return w.setClipPlanes(0, 100); }, start,
     "Invalid clip planes: near 0, far 100 (needs 1e-6 <= near < far <= 1e12)\n"},
    {"ClipNearNegativeRefused", [](Window& w) { return w.setClipPlanes(-1, 100); }, start,
     "Invalid clip planes: near -1, far 100 (needs 1e-6 <= near < far <= 1e12)\n"},
    {"ClipFarEqualsNearRefused", [](Window& w) { return w.setClipPlanes(2, 2); }, start,
     "Invalid clip planes: near 2, far 2 (needs 1e-6 <= near < far <= 1e12)\n"},
    {"ClipFarBelowNearRefused", [](Window& w) { return w.setClipPlanes(10, 1); }, start,
     "Invalid clip planes: near 10, far 1 (needs 1e-6 <= near < far <= 1e12)\n"},
    {"ClipFarInfiniteRefused", [](Window& w) { return w.setClipPlanes(0.1f, infinity); }, start,
     "Invalid clip planes: near 0.1, far inf (needs 1e-6 <= near < far <= 1e12)\n"},
    {"ClipNearNanRefused", [](Window& w) { return w.setClipPlanes(quietNan, 100); }, start,
     "Invalid clip planes: near nan, far 100 (needs 1e-6 <= near < far <= 1e12)\n"},
    {"ClipHugeRefused", [](Window& w) { return w.setClipPlanes(1e30f, 3e38f); }, start,
     "Invalid clip planes: near 1e+30, far 3e+38 (needs 1e-6 <= near < far <= 1e12)\n"},
    {"ClipNearBelowSmallestRefused", [](Window& w) { return w.setClipPlanes(1e-7f, 1); }, start,
     "Invalid clip planes: near 1e-07, far 1 (needs 1e-6 <= near < far <= 1e12)\n"},
    {"ClipFarBeyondLargestRefused", [](Window& w) { return w.setClipPlanes(1, 2e12f); }, start,
     "Invalid clip planes: near 1, far 2e+12 (needs 1e-6 <= near < far <= 1e12)\n"},
    {"ClipWidestAccepted", [](Window& w) { return w.setClipPlanes(1e-6f, 1e12f); }, {30, -20, 5, 60, 1e-6f, 1e12f},
     ""},
    {"ClipNarrowestAccepted", [](Window& w) { return w.setClipPlanes(1e12f * 0.9999999f, 1e12f); },
     {30, -20, 5, 60, 1e12f * 0.9999999f, 1e12f}, ""},
};

class CameraLimitTest : public WindowTest<Window>, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CameraLimitTest, ClampsOrRefusesAndProjectionFollows) {
    const LimitCase& c = GetParam();
    // The start state goes through the setters and is asserted, so "unchanged" in a refused case
    // means start.
    ASSERT_TRUE(window.setOrbit(start.yaw, start.pitch, start.distance));
    ASSERT_TRUE(window.setFieldOfView(start.fieldOfView));
    ASSERT_TRUE(window.setClipPlanes(start.nearPlane, start.farPlane));

    StderrCapture capture;
    const bool accepted = c.call(window);
    EXPECT_EQ(capture.text(), c.error);
    // The call counts as accepted exactly when no message is expected, so a clamped value still
    // returns true.
    EXPECT_EQ(accepted, std::string(c.error).empty());

    const Camera camera = cameraOf(window);
    // EXPECT_FLOAT_EQ allows four ULPs, so wrapped yaw values such as -80 need not be bit-exact.
    EXPECT_FLOAT_EQ(camera.yaw, c.expected.yaw);
    EXPECT_FLOAT_EQ(camera.pitch, c.expected.pitch);
    EXPECT_FLOAT_EQ(camera.distance, c.expected.distance);
    EXPECT_FLOAT_EQ(camera.fieldOfView, c.expected.fieldOfView);
    EXPECT_FLOAT_EQ(camera.nearPlane, c.expected.nearPlane);
    EXPECT_FLOAT_EQ(camera.farPlane, c.expected.farPlane);

    // The matrix is compared exactly, so Window must build it with the same glm::perspective call
    // and the 1280 by 720 aspect. For a refused case this rebuilds start's matrix.
    const glm::mat4 projection = glm::perspective(glm::radians(c.expected.fieldOfView), 1280.0f / 720.0f,
                                                  c.expected.nearPlane, c.expected.farPlane);
    EXPECT_EQ(window.projectionMatrix(), projection);
    EXPECT_TRUE(allFinite(window.projectionMatrix()));
    // The extremes must stay finite in orthographic mode as well, for example near 1e-6 with far
    // 1e12.
    window.enableOrthographic();
    EXPECT_TRUE(allFinite(window.projectionMatrix()));
}

INSTANTIATE_TEST_SUITE_P(, CameraLimitTest, ::testing::ValuesIn(limitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// A speed or limit setter, then a drag and wheel steps: the camera must stay within its
// limits and both matrices finite.
struct InputSettingCase {
    const char* name;
    std::function<bool(Window&)> call;
    float rotateSpeed;
    float zoomSpeed;
    glm::vec2 distanceLimits;
    const char* error;  // empty when the call is accepted
};

void PrintTo(const InputSettingCase& c, std::ostream* os) { *os << c.name; }

// Matches the distance clamps in limitCases. The 0.1 rotate and zoom speeds in the table below are
// the values left when a call is refused.
constexpr glm::vec2 defaultLimits{0.1f, 25.0f};

// Rotate speed accepts -360 to 360, including zero and negative values. Zoom speed accepts any
// finite value, including 1e38 and negative ones. Distance limits may be equal.
const InputSettingCase inputSettingCases[] = {
    {"RotateSpeedNegativeAccepted", [](Window& w) { return w.setRotateSpeed(-0.5f); }, -0.5f, 0.1f, defaultLimits, ""},
    {"RotateSpeedTurnPerPixelAccepted", [](Window& w) { return w.setRotateSpeed(360); }, 360, 0.1f, defaultLimits,
     ""},
    {"RotateSpeedZeroAccepted", [](Window& w) { return w.setRotateSpeed(0); }, 0, 0.1f, defaultLimits, ""},
    {"RotateSpeedHugeRefused", [](Window& w) { return w.setRotateSpeed(1e38f); }, 0.1f, 0.1f, defaultLimits,
     "Invalid rotate speed: 1e+38 degrees per pixel (needs -360 to 360)\n"},
    {"RotateSpeedNanRefused", [](Window& w) { return w.setRotateSpeed(quietNan); }, 0.1f, 0.1f, defaultLimits,
     "Invalid rotate speed: nan degrees per pixel (needs -360 to 360)\n"},
    {"RotateSpeedInfiniteRefused", [](Window& w) { return w.setRotateSpeed(-infinity); }, 0.1f, 0.1f, defaultLimits,
     "Invalid rotate speed: -inf degrees per pixel (needs -360 to 360)\n"},
    {"ZoomSpeedHugeAccepted", [](Window& w) { return w.setZoomSpeed(1e38f); }, 0.1f, 1e38f, defaultLimits, ""},
    {"ZoomSpeedNegativeAccepted", [](Window& w) { return w.setZoomSpeed(-2); }, 0.1f, -2, defaultLimits, ""},
    {"ZoomSpeedInfiniteRefused", [](Window& w) { return w.setZoomSpeed(infinity); }, 0.1f, 0.1f, defaultLimits,
     "Invalid zoom speed: inf (needs a finite value)\n"},
    {"ZoomSpeedNanRefused", [](Window& w) { return w.setZoomSpeed(quietNan); }, 0.1f, 0.1f, defaultLimits,
     "Invalid zoom speed: nan (needs a finite value)\n"},
    {"LimitsFixedAccepted", [](Window& w) { return w.setDistanceLimits({4, 4}); }, 0.1f, 0.1f, {4, 4}, ""},
    {"LimitsWidestAccepted", [](Window& w) { return w.setDistanceLimits({1e-6f, 1e12f}); }, 0.1f, 0.1f,
     {1e-6f, 1e12f}, ""},
    {"LimitsNanRefused", [](Window& w) { return w.setDistanceLimits({quietNan, 25}); }, 0.1f, 0.1f, defaultLimits,
     "Invalid distance limits: nan to 25 (needs 1e-6 <= smallest <= largest <= 1e12)\n"},
    {"LimitsZeroRefused", [](Window& w) { return w.setDistanceLimits({0, 0}); }, 0.1f, 0.1f, defaultLimits,
     "Invalid distance limits: 0 to 0 (needs 1e-6 <= smallest <= largest <= 1e12)\n"},
    {"LimitsReversedRefused", [](Window& w) { return w.setDistanceLimits({5, 1}); }, 0.1f, 0.1f, defaultLimits,
     "Invalid distance limits: 5 to 1 (needs 1e-6 <= smallest <= largest <= 1e12)\n"},
    {"LimitsNegativeRefused", [](Window& w) { return w.setDistanceLimits({-3, 5}); }, 0.1f, 0.1f, defaultLimits,
     "Invalid distance limits: -3 to 5 (needs 1e-6 <= smallest <= largest <= 1e12)\n"},
    {"LimitsInfiniteRefused", [](Window& w) { return w.setDistanceLimits({1, infinity}); }, 0.1f, 0.1f,
     defaultLimits, "Invalid distance limits: 1 to inf (needs 1e-6 <= smallest <= largest <= 1e12)\n"},
    {"LimitsBeyondLargestRefused", [](Window& w) { return w.setDistanceLimits({1, 1e13f}); }, 0.1f, 0.1f,
     defaultLimits, "Invalid distance limits: 1 to 1e+13 (needs 1e-6 <= smallest <= largest <= 1e12)\n"},
};

class InputSettingTest : public WindowTest<Window>, public ::testing::WithParamInterface<InputSettingCase> {};

TEST_P(InputSettingTest, RefusesWhatBreaksTheCameraAndInputKeepsItFinite) {
    const InputSettingCase& c = GetParam();
    StderrCapture capture;
    EXPECT_EQ(c.call(window), std::string(c.error).empty());
    EXPECT_EQ(capture.text(), c.error);
    // EXPECT_EQ expects the values to be stored exactly as given, or left at their defaults when
    // refused.
    EXPECT_EQ(window.getRotateSpeed(), c.rotateSpeed);
    EXPECT_EQ(window.getZoomSpeed(), c.zoomSpeed);
    EXPECT_EQ(window.getDistanceLimits(), c.distanceLimits);

    // A drag of 100 x 40 pixels, a sideways scroll (a vertical step of 0), and wheel
    // steps each way, checked after every event.
    const std::vector<std::function<void()>> events = {
        [&] { window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0); },
        [&] { window.onCursorPos(640 + 100, 360 + 40); },
        [&] { window.onScroll(3, 0); },
        [&] { window.onScroll(0, 1); },
        [&] { window.onScroll(0, -1000); },
        [&] { window.onScroll(0, 1000); },
        [&] { window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0); },
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE("after event " + std::to_string(i));
        events[i]();
        // These bounds must hold even with zoom speed 1e38 and wheel steps of plus or minus 1000,
        // which could otherwise push the distance past its limits or to a non-finite value.
        EXPECT_GE(window.getYaw(), -180.0f);
        EXPECT_LE(window.getYaw(), 180.0f);
        EXPECT_GE(window.getPitch(), -89.0f);
        EXPECT_LE(window.getPitch(), 89.0f);
        EXPECT_GE(window.getDistance(), c.distanceLimits.x);
        EXPECT_LE(window.getDistance(), c.distanceLimits.y);
        EXPECT_TRUE(allFinite(window.viewMatrix()));
        // Both projections are checked after each event. The loop leaves orthographic mode on, so
        // the next event runs in it.
        window.enablePerspective();
        EXPECT_TRUE(allFinite(window.projectionMatrix()));
        window.enableOrthographic();
        EXPECT_TRUE(allFinite(window.projectionMatrix()));
    }
}

INSTANTIATE_TEST_SUITE_P(, InputSettingTest, ::testing::ValuesIn(inputSettingCases),
                         [](const ::testing::TestParamInfo<InputSettingCase>& info) { return info.param.name; });

using CameraControlTest = WindowTest<Window>;

TEST_F(CameraControlTest, OrbitDistanceFollowsChangedLimits) {
    // The return value is not checked here. Distance 1 then clamps up to 2 and 7 clamps down to 6,
    // and setOrbit still returns true.
    window.setDistanceLimits({2.0f, 6.0f});
    EXPECT_TRUE(window.setOrbit(0, 0, 1));
    EXPECT_FLOAT_EQ(window.getDistance(), 2.0f);
    EXPECT_TRUE(window.setOrbit(0, 0, 7));
    EXPECT_FLOAT_EQ(window.getDistance(), 6.0f);
}

TEST_F(CameraControlTest, OrthographicUsesClipPlanes) {
    // Orthographic mode is on before the clip change, so the change must reach the already active
    // projection.
    window.enableOrthographic();
    ASSERT_TRUE(window.setClipPlanes(1.0f, 20.0f));
    const float aspect = 1280.0f / 720.0f;
    // The half-height is half the orbit distance. For example, distance 5 gives half 2.5 and a
    // half-width of about 4.44.
    const float half = window.getDistance() / 2.0f;
    EXPECT_EQ(window.projectionMatrix(), glm::ortho(-aspect * half, aspect * half, -half, half, 1.0f, 20.0f));
}

TEST_F(CameraControlTest, PlacedCameraReachesRender) {
    ASSERT_TRUE(window.setOrbit(90, 30, 4));
    ASSERT_TRUE(window.setFieldOfView(70));
    ASSERT_TRUE(window.setClipPlanes(0.5f, 40));
    glm::mat4 projection(0.0f);
    glm::mat4 view(0.0f);
    // Closing after the first frame ends run(), so these are the matrices of one frame.
    window.setRenderCallback([&](Window* w, double, const glm::mat4& p, const glm::mat4& v) {
        projection = p;
        view = v;
        w->close();
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(projection, glm::perspective(glm::radians(70.0f), 1280.0f / 720.0f, 0.5f, 40.0f));
    // Yaw 90 and pitch 30 put the eye above the +z axis: (0, 4 sin 30, 4 cos 30).
    const glm::vec3 eye = glm::inverse(view)[3];
    EXPECT_NEAR(eye.x, 0.0f, 1e-5f);
    EXPECT_NEAR(eye.y, 2.0f, 1e-5f);
    EXPECT_NEAR(eye.z, 3.4641016f, 1e-5f);
}

}  // namespace
