/*
 * Drives the window's mouse, scroll and key handlers directly with synthetic GLFW-style events and
 * checks the orbit camera they steer: yaw, pitch and distance, the drag state with its cursor
 * mode, and the view and projection matrices built from them. For each event, deliver calls a
 * handler and also writes the string the user callback ought to record. Each case compares the
 * callbacks' record against that list, which shows every event is forwarded unchanged whether or
 * not camera control is on. Table-driven suites cover dragging, zooming, orbit geometry,
 * orthographic extents and zero-sized framebuffers; single tests cover speeds, distance limits and
 * turning control off mid-drag.
 */
#include "tests/window/TestWindow.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::resizeAsOnX11;
using quillbeck::test::TestWindow;
using quillbeck::test::WindowTest;

// Cursor positions are given relative to the middle of the 1280×720 window the fixture opens,
// which the cases treat as the point a drag rests at.
constexpr double centreX = 1280 / 2.0;
constexpr double centreY = 720 / 2.0;
// Camera angles and distances are float sums; a few ulps of slack.
constexpr float cameraTolerance = 1e-4f;

::testing::AssertionResult matricesNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance) {
    // glm stores matrices column-major, so [column][row] visits every entry; the message names the
    // first entry out of range.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const float a = actual[column][row];
            const float e = expected[column][row];
            // The isfinite check is needed because a NaN entry makes the difference NaN, and NaN >
            // tolerance is false, so NaN would otherwise pass; with tolerance 0 any finite entry
            // must match exactly.
            if (!std::isfinite(a) || std::abs(a - e) > tolerance) {
                return ::testing::AssertionFailure() << "entry [" << column << "][" << row << "] is " << a
                                                     << ", expected " << e;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The projection expected in perspective mode: 45° vertical field of view, near 0.1, far 100 and
// aspect width/height, e.g. 1280/720 ≈ 1.778.
glm::mat4 perspectiveFor(float width, float height) {
    return glm::perspective(glm::radians(45.0f), width / height, 0.1f, 100.0f);
}

// One input event as GLFW would deliver it. Moves are given as offsets from the window
// centre, where a drag keeps the cursor.
struct Event {
    // button is read only for Press and Release; x and y hold the cursor offset for Move and the
    // horizontal and vertical offsets for Scroll.
    enum Kind { Press, Release, Move, Scroll } kind;
    int button;
    double x;
    double y;
};

Event press(int button = GLFW_MOUSE_BUTTON_LEFT) { return {Event::Press, button, 0, 0}; }
Event release(int button = GLFW_MOUSE_BUTTON_LEFT) { return {Event::Release, button, 0, 0}; }
Event move(double dx, double dy) { return {Event::Move, 0, dx, dy}; }
// The vertical offset comes first because it drives zoom; scroll(0, 3) is a purely horizontal
// scroll, stored as x = 3, y = 0.
Event scroll(double yoffset, double xoffset = 0) { return {Event::Scroll, 0, xoffset, yoffset}; }

// Copies one event the given number of times, e.g. repeat(scroll(1), 5) gives five single forward
// steps.
std::vector<Event> repeat(Event event, int times) { return std::vector<Event>(static_cast<std::size_t>(times), event); }

// Joins event lists in order, for cases that mix literal lists with repeated ones.
std::vector<Event> concat(std::initializer_list<std::vector<Event>> parts) {
    std::vector<Event> all;
    for (const std::vector<Event>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Mods that no handler should alter on the way to the user callback.
constexpr int testMods = GLFW_MOD_SHIFT | GLFW_MOD_ALT;

// deliver and the test's callbacks share these three formats, so the two string lists match only
// if each callback received exactly the values deliver passed in.
std::string describeButton(int button, int action, int mods) {
    std::ostringstream text;
    text << "button " << button << " action " << action << " mods " << mods;
    return text.str();
}

std::string describeCursor(double x, double y) {
    std::ostringstream text;
    text << "cursor " << x << ", " << y;
    return text.str();
}

std::string describeScroll(double xoffset, double yoffset) {
    std::ostringstream text;
    text << "scroll " << xoffset << ", " << yoffset;
    return text.str();
}

// Delivers the events to the window's handlers and returns what the user callbacks should see.
std::vector<std::string> deliver(Window& window, const std::vector<Event>& events) {
    // The expected record is built alongside the handler calls rather than from the callbacks, so
    // a handler that drops, alters or reorders an event shows up as a mismatch.
    std::vector<std::string> forwarded;
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::Press:
            window.onMouseButton(event.button, GLFW_PRESS, testMods);
            forwarded.push_back(describeButton(event.button, GLFW_PRESS, testMods));
            break;
        case Event::Release:
            window.onMouseButton(event.button, GLFW_RELEASE, testMods);
            forwarded.push_back(describeButton(event.button, GLFW_RELEASE, testMods));
            break;
        case Event::Move:
            // Each move is an absolute position, centre + offset, not a step from the previous
            // move; MovesAddUp therefore expects two moves of 100 to give yaw 20.
            window.onCursorPos(centreX + event.x, centreY + event.y);
            forwarded.push_back(describeCursor(centreX + event.x, centreY + event.y));
            break;
        case Event::Scroll:
            window.onScroll(event.x, event.y);
            forwarded.push_back(describeScroll(event.x, event.y));
            break;
        }
    }
    return forwarded;
}

// startYaw is applied before the events; yaw, pitch, distance and dragging are the expected state
// after them, with the angles and distance compared within cameraTolerance.
struct CameraCase {
    const char* name;
    float startYaw;
    bool cameraControl;
    std::vector<Event> events;
    float yaw;
    float pitch;
    float distance;
    bool dragging;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

// The numbers imply defaults of 0.1° per pixel and 0.1 distance units per scroll step, starting
// from yaw 0, pitch 0 and distance 10: move(100, 0) gives yaw 10, five scroll(1) give 9.5 and
// scroll(-10) gives 11. Pitch clamps to ±89, distance to [0.1, 25], and yaw wraps into (−180,
// 180], so 175 + 10 becomes −175 while 170 + 10 stays 180.
const CameraCase cameraCases[] = {
    {"DragRightTurnsYaw", 0, true, {press(), move(100, 0)}, 10, 0, 10, true},
    {"DragLeftTurnsYawBack", 0, true, {press(), move(-50, 0)}, -5, 0, 10, true},
    {"DragDownRaisesPitch", 0, true, {press(), move(0, 30)}, 0, 3, 10, true},
    {"MovesAddUp", 0, true, {press(), move(100, 0), move(100, 0), move(0, -20)}, 20, -2, 10, true},
    {"PitchStopsAt89", 0, true, {press(), move(0, 5000)}, 0, 89, 10, true},
    {"PitchStopsAtMinus89", 0, true, {press(), move(0, -5000)}, 0, -89, 10, true},
    {"YawWrapsPast180", 175, true, {press(), move(100, 0)}, -175, 0, 10, true},
    {"YawWrapsPastMinus180", -175, true, {press(), move(-100, 0)}, 175, 0, 10, true},
    {"YawOf180StaysPut", 170, true, {press(), move(100, 0)}, 180, 0, 10, true},
    {"MoveAtCentreChangesNothing", 0, true, {press(), move(0, 0)}, 0, 0, 10, true},
    {"ReleaseEndsDrag", 0, true, {press(), move(100, 0), release(), move(100, 0)}, 10, 0, 10, false},
    {"ReleaseWithoutPressChangesNothing", 0, true, {release(), move(100, 0)}, 0, 0, 10, false},
    {"MoveWithoutPressChangesNothing", 0, true, {move(100, 50)}, 0, 0, 10, false},
    {"RightButtonStartsNoDrag", 0, true, {press(GLFW_MOUSE_BUTTON_RIGHT), move(100, 0)}, 0, 0, 10, false},
    {"MiddleButtonStartsNoDrag", 0, true, {press(GLFW_MOUSE_BUTTON_MIDDLE), move(100, 0)}, 0, 0, 10, false},
    {"RightReleaseKeepsLeftDrag", 0, true, {press(), release(GLFW_MOUSE_BUTTON_RIGHT), move(100, 0)}, 10, 0, 10,
     true},
    {"FiveStepsForwardZoomIn", 0, true, repeat(scroll(1), 5), 0, 0, 9.5f, false},
    {"BackwardStepsStopAt25", 0, true, repeat(scroll(-1), 300), 0, 0, 25, false},
    {"ForwardStepsStopAtTenth", 0, true, repeat(scroll(1), 1000), 0, 0, 0.1f, false},
    {"HorizontalScrollDoesNotZoom", 0, true, {scroll(0, 3)}, 0, 0, 10, false},
    {"ZoomDuringDrag", 0, true, {press(), move(100, 0), scroll(-10)}, 10, 0, 11, true},
    {"ControlOffIgnoresDragAndWheel", 0, false, concat({{press(), move(100, 40)}, repeat(scroll(1), 5), {release()}}),
     0, 0, 10, false},
};

class CameraTest : public WindowTest<TestWindow>, public ::testing::WithParamInterface<CameraCase> {};

// Yaw is seeded before camera control is set, and the callbacks are installed before delivery so
// that every forwarded event lands in forwarded.
TEST_P(CameraTest, HandlersMoveCameraAndForwardEvents) {
    const CameraCase& c = GetParam();
    window.yaw = c.startYaw;
    window.setCameraControl(c.cameraControl);
    std::vector<std::string> forwarded;
    window.setMouseButtonCallback([&](Window* w, int button, int action, int mods) {
        EXPECT_EQ(w, &window);
        forwarded.push_back(describeButton(button, action, mods));
    });
    window.setCursorPosCallback([&](Window* w, double x, double y) {
        EXPECT_EQ(w, &window);
        forwarded.push_back(describeCursor(x, y));
    });
    window.setScrollCallback([&](Window* w, double xoffset, double yoffset) {
        EXPECT_EQ(w, &window);
        forwarded.push_back(describeScroll(xoffset, yoffset));
    });

    const std::vector<std::string> expected = deliver(window, c.events);

    EXPECT_NEAR(window.getYaw(), c.yaw, cameraTolerance);
    EXPECT_NEAR(window.getPitch(), c.pitch, cameraTolerance);
    EXPECT_NEAR(window.getDistance(), c.distance, cameraTolerance);
    EXPECT_EQ(window.isDragging(), c.dragging);
    // A drag hides the cursor; every case that ends without a drag expects the normal cursor,
    // including control-off cases and released drags.
    EXPECT_EQ(glfwGetInputMode(window.handle(), GLFW_CURSOR), c.dragging ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_NORMAL);
    EXPECT_EQ(forwarded, expected);
}

// The empty prefix and the name generator make test names equal to the case names, which gtest
// requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, CameraTest, ::testing::ValuesIn(cameraCases),
                         [](const ::testing::TestParamInfo<CameraCase>& info) { return info.param.name; });

using CameraSettingsTest = WindowTest<TestWindow>;

TEST_F(CameraSettingsTest, InitialMatricesLookDownXAxisWith45DegreePerspective) {
    // Yaw 0, pitch 0 and distance 10 put the eye at (10, 0, 0), looking at the origin with +Y up.
    const glm::mat4 view = glm::lookAt(glm::vec3(10, 0, 0), glm::vec3(0), glm::vec3(0, 1, 0));
    EXPECT_TRUE(matricesNear(window.viewMatrix(), view, 1e-6f));
    EXPECT_TRUE(matricesNear(window.projectionMatrix(), perspectiveFor(1280, 720), 1e-6f));

    // The frame loop hands the camera's matrices to the render callback.
    window.setRenderCallback([&](Window*, double, const glm::mat4& projection, const glm::mat4& v) {
        EXPECT_TRUE(matricesNear(projection, perspectiveFor(1280, 720), 1e-6f));
        EXPECT_TRUE(matricesNear(v, view, 1e-6f));
        // Closing in the first frame's render makes run return 0 after a single frame, so these
        // checks run exactly once.
        glfwSetWindowShouldClose(window.handle(), GLFW_TRUE);
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
}

// eye is the expected camera position, distance × orbitDirection for the given yaw and pitch.
struct OrbitCase {
    const char* name;
    float yaw;
    float pitch;
    float distance;
    glm::vec3 eye;
};

void PrintTo(const OrbitCase& c, std::ostream* os) { *os << c.name; }

// The eyes fit direction = (cos pitch·cos yaw, sin pitch, cos pitch·sin yaw); for example, yaw 90,
// pitch −30 and distance 4 give (0, 4·−0.5, 4·0.866) = (0, −2, 3.464).
const OrbitCase orbitCases[] = {
    {"Initial", 0, 0, 10, {10, 0, 0}},
    {"YawQuarterTurn", 90, 0, 10, {0, 0, 10}},
    {"YawBackQuarterTurn", -90, 0, 5, {0, 0, -5}},
    {"YawHalfTurn", 180, 0, 2, {-2, 0, 0}},
    {"PitchUpRaisesEye", 0, 45, 10, {7.0710678f, 7.0710678f, 0}},
    {"PitchDownLowersEye", 90, -30, 4, {0, -2, 3.4641016f}},
};

class OrbitTest : public WindowTest<TestWindow>, public ::testing::WithParamInterface<OrbitCase> {};

TEST_P(OrbitTest, ViewLooksAtOriginFromEye) {
    const OrbitCase& c = GetParam();
    // The fields are assigned directly, so each case sets exact angles without going through drag
    // input.
    window.yaw = c.yaw;
    window.pitch = c.pitch;
    window.distance = c.distance;
    const glm::vec3 direction = window.orbitDirection();
    // The direction must be unit length so that scaling it by distance yields the eye.
    EXPECT_NEAR(glm::length(direction), 1.0f, 1e-6f);
    EXPECT_NEAR(direction.x * c.distance, c.eye.x, 1e-5f);
    EXPECT_NEAR(direction.y * c.distance, c.eye.y, 1e-5f);
    EXPECT_NEAR(direction.z * c.distance, c.eye.z, 1e-5f);
    EXPECT_TRUE(matricesNear(window.viewMatrix(), glm::lookAt(c.eye, glm::vec3(0), glm::vec3(0, 1, 0)), 1e-5f));
}

INSTANTIATE_TEST_SUITE_P(, OrbitTest, ::testing::ValuesIn(orbitCases),
                         [](const ::testing::TestParamInfo<OrbitCase>& info) { return info.param.name; });

// The visible half extents of an orthographic projection, read back through its inverse.
glm::vec2 orthographicHalfExtent(const glm::mat4& projection) {
    // Mapping the NDC corner (1, 1, 0) through the inverse projection gives the view-space corner;
    // dividing by w removes the homogeneous coordinate, which is 1 for an orthographic matrix.
    const glm::vec4 corner = glm::inverse(projection) * glm::vec4(1, 1, 0, 1);
    return glm::vec2(corner) / corner.w;
}

TEST_F(CameraSettingsTest, OrthographicExtentFollowsDistanceAndAspect) {
    window.enableOrthographic();
    EXPECT_FALSE(window.isPerspective());
    glm::vec2 half = orthographicHalfExtent(window.projectionMatrix());
    // At distance 10 in 1280×720 the half height is 10/2 = 5 and the half width is 5 × 1280/720 ≈
    // 8.8889.
    EXPECT_NEAR(half.x, 8.8889f, 1e-3f);
    EXPECT_NEAR(half.y, 5.0f, 1e-5f);
    const glm::vec4 leftBottom = glm::inverse(window.projectionMatrix()) * glm::vec4(-1, -1, 0, 1);
    EXPECT_NEAR(leftBottom.x / leftBottom.w, -8.8889f, 1e-3f);
    EXPECT_NEAR(leftBottom.y / leftBottom.w, -5.0f, 1e-5f);

    window.onScroll(0, 40);  // distance 10 -> 6
    // After the zoom to distance 6, a square 600×600 framebuffer gives half extents of 6/2 = 3 on
    // both axes.
    resizeAsOnX11(window, 600, 600);
    half = orthographicHalfExtent(window.projectionMatrix());
    EXPECT_NEAR(half.x, 3.0f, 1e-5f);
    EXPECT_NEAR(half.y, 3.0f, 1e-5f);

    // Switching back builds the perspective from the current 600×600 size, not from the size the
    // window had when orthographic mode was enabled.
    window.enablePerspective();
    EXPECT_TRUE(matricesNear(window.projectionMatrix(), perspectiveFor(600, 600), 1e-6f));
}

struct EmptyAreaCase {
    const char* name;
    bool perspective;
    int width;
    int height;
};

void PrintTo(const EmptyAreaCase& c, std::ostream* os) { *os << c.name; }

// Any zero extent counts as empty; orthographic mode is checked only when fully minimised.
const EmptyAreaCase emptyAreaCases[] = {
    {"PerspectiveMinimised", true, 0, 0},
    {"PerspectiveNoHeight", true, 800, 0},
    {"PerspectiveNoWidth", true, 0, 600},
    {"OrthographicMinimised", false, 0, 0},
};

class EmptyAreaTest : public WindowTest<TestWindow>, public ::testing::WithParamInterface<EmptyAreaCase> {};

TEST_P(EmptyAreaTest, KeepsLastValidProjection) {
    const EmptyAreaCase& c = GetParam();
    if (!c.perspective) window.enableOrthographic();
    // Resizing to 1000×500 first gives a projection that differs from the initial 1280×720 one, so
    // keeping it can be told apart from falling back to the default.
    resizeAsOnX11(window, 1000, 500);
    const glm::mat4 lastValid = window.projectionMatrix();

    // The framebuffer size follows the zero size while the projection stays bit-for-bit the
    // previous matrix, as tolerance 0 demands.
    resizeAsOnX11(window, c.width, c.height);
    EXPECT_EQ(window.getFramebufferWidth(), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(window.getFramebufferHeight(), static_cast<std::uint32_t>(c.height));
    EXPECT_TRUE(matricesNear(window.projectionMatrix(), lastValid, 0.0f));

    // A frame at that size still gets a usable projection.
    window.setRenderCallback([&](Window*, double, const glm::mat4& projection, const glm::mat4&) {
        EXPECT_TRUE(matricesNear(projection, lastValid, 0.0f));
        glfwSetWindowShouldClose(window.handle(), GLFW_TRUE);
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
}

INSTANTIATE_TEST_SUITE_P(, EmptyAreaTest, ::testing::ValuesIn(emptyAreaCases),
                         [](const ::testing::TestParamInfo<EmptyAreaCase>& info) { return info.param.name; });

TEST_F(CameraSettingsTest, SpeedsScaleDragAndWheel) {
    window.setRotateSpeed(0.5f);
    window.setZoomSpeed(2.0f);
    // Rotate speed 0.5 turns move(30, −10) into yaw 15 and pitch −5; zoom speed 2 makes one
    // forward step cut distance 10 to 8.
    deliver(window, {press(), move(30, -10), scroll(1)});
    EXPECT_NEAR(window.getYaw(), 15.0f, cameraTolerance);
    EXPECT_NEAR(window.getPitch(), -5.0f, cameraTolerance);
    EXPECT_NEAR(window.getDistance(), 8.0f, cameraTolerance);
}

TEST_F(CameraSettingsTest, DistanceLimitsClampAtOnceAndBoundZoom) {
    // Narrowing the limits pulls the current distance of 10 down to 6 at once; 100 steps of 0.1
    // cover 10 units, more than the 4-unit span, so both ends are reached.
    window.setDistanceLimits({2.0f, 6.0f});
    EXPECT_EQ(window.getDistanceLimits(), glm::vec2(2.0f, 6.0f));
    EXPECT_FLOAT_EQ(window.getDistance(), 6.0f);
    deliver(window, repeat(scroll(1), 100));
    EXPECT_FLOAT_EQ(window.getDistance(), 2.0f);
    deliver(window, repeat(scroll(-1), 100));
    EXPECT_FLOAT_EQ(window.getDistance(), 6.0f);
}

TEST_F(CameraSettingsTest, TurningControlOffEndsDrag) {
    // Turning control off mid-drag must end the drag and restore the normal cursor.
    deliver(window, {press(), move(100, 0)});
    ASSERT_TRUE(window.isDragging());
    window.setCameraControl(false);
    EXPECT_FALSE(window.hasCameraControl());
    EXPECT_FALSE(window.isDragging());
    EXPECT_EQ(glfwGetInputMode(window.handle(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);

    // Back on, the next press starts a fresh drag.
    window.setCameraControl(true);
    // The first move comes before any press and is ignored; the press then starts from the kept
    // yaw of 10, and move(−20, 0) takes it to 10 − 2 = 8.
    deliver(window, {move(100, 0), press(), move(-20, 0)});
    EXPECT_NEAR(window.getYaw(), 8.0f, cameraTolerance);
}

struct KeyCase {
    const char* name;
    bool cameraControl;
    int key;
    int scancode;
    int action;
    int mods;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// The scancodes are arbitrary values that must arrive unchanged; the cases mix control on and off,
// all three actions and several modifier sets.
const KeyCase keyCases[] = {
    {"PressWithControl", true, GLFW_KEY_A, 38, GLFW_PRESS, 0},
    {"RepeatWithControl", true, GLFW_KEY_LEFT, 113, GLFW_REPEAT, GLFW_MOD_CONTROL},
    {"ReleaseWithoutControl", false, GLFW_KEY_ESCAPE, 9, GLFW_RELEASE, GLFW_MOD_SHIFT | GLFW_MOD_SUPER},
    {"UnknownKeyWithoutControl", false, GLFW_KEY_UNKNOWN, 255, GLFW_PRESS, 0},
};

class KeyTest : public WindowTest<TestWindow>, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, ReachesKeyCallbackUnchanged) {
    const KeyCase& c = GetParam();
    window.setCameraControl(c.cameraControl);
    int calls = 0;
    window.setKeyCallback([&](Window* w, int key, int scancode, int action, int mods) {
        ++calls;
        EXPECT_EQ(w, &window);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(scancode, c.scancode);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(mods, c.mods);
    });
    window.onKey(c.key, c.scancode, c.action, c.mods);
    // Exactly one call is expected, and neither yaw nor distance may change, so keys never drive
    // the camera in either control mode.
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(window.getYaw(), 0.0f);
    EXPECT_FLOAT_EQ(window.getDistance(), 10.0f);
}

INSTANTIATE_TEST_SUITE_P(, KeyTest, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

}  // namespace
