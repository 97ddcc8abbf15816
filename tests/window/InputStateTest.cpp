// Key, mouse-button and cursor state kept by the window's own handlers.

#include "tests/support/GlTest.h"

#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::GlTest;

using InputStateTest = GlTest;

// The steps run in order on one key and one button together, so each expectation depends on the
// actions before it: a REPEAT after a RELEASE counts as down again, and a second RELEASE in a row
// keeps the state up without changing anything else.
TEST_F(InputStateTest, KeysAndButtonsAreDownFromPressOrRepeatUntilRelease) {
    struct Step {
        int action;
        bool downAfter;
    };
    // Each step pairs a GLFW action with the down state both queries must report right after it.
    const std::vector<Step> steps{{GLFW_PRESS, true}, {GLFW_REPEAT, true}, {GLFW_RELEASE, false},
                                  {GLFW_REPEAT, true}, {GLFW_RELEASE, false}, {GLFW_RELEASE, false}};
    for (const Step& step : steps) {
        window.onKey(GLFW_KEY_LEFT_SHIFT, 50, step.action, 0);
        window.onMouseButton(GLFW_MOUSE_BUTTON_RIGHT, step.action, 0);
        EXPECT_EQ(window.isKeyDown(GLFW_KEY_LEFT_SHIFT), step.downAfter) << "after action " << step.action;
        EXPECT_EQ(window.isMouseButtonDown(GLFW_MOUSE_BUTTON_RIGHT), step.downAfter) << "after action " << step.action;
    }

    // GLFW_KEY_LAST and GLFW_MOUSE_BUTTON_LAST are the highest valid codes, so pressing them shows
    // that each table's last entry is stored, not only the indices below it.
    window.onKey(GLFW_KEY_A, 38, GLFW_PRESS, 0);
    window.onKey(GLFW_KEY_LAST, 0, GLFW_PRESS, 0);
    window.onMouseButton(GLFW_MOUSE_BUTTON_LAST, GLFW_PRESS, 0);
    EXPECT_TRUE(window.isKeyDown(GLFW_KEY_A));
    // Pressing A must set only A's entry; B is checked as the neighbouring code.
    EXPECT_FALSE(window.isKeyDown(GLFW_KEY_B)) << "only the pressed key";
    EXPECT_TRUE(window.isKeyDown(GLFW_KEY_LAST));
    EXPECT_TRUE(window.isMouseButtonDown(GLFW_MOUSE_BUTTON_LAST));
}

// Codes below zero or above the _LAST constants must be ignored by the handlers and reported as up
// by the queries.
TEST_F(InputStateTest, CodesOutsideTheTablesAreNeverDownAndChangeNothing) {
    // GLFW_KEY_UNKNOWN is -1, so it is checked together with a large negative code, the first key
    // past the table and a code far beyond it.
    for (int code : {GLFW_KEY_UNKNOWN, -1000, GLFW_KEY_LAST + 1, 1 << 30}) {
        window.onKey(code, 0, GLFW_PRESS, 0);
        window.onMouseButton(code, GLFW_PRESS, 0);
        EXPECT_FALSE(window.isKeyDown(code)) << code;
        EXPECT_FALSE(window.isMouseButtonDown(code)) << code;
    }
    // The button table ends far below GLFW_KEY_LAST, so the first code just past it needs its own
    // press.
    window.onMouseButton(GLFW_MOUSE_BUTTON_LAST + 1, GLFW_PRESS, 0);
    EXPECT_FALSE(window.isMouseButtonDown(GLFW_MOUSE_BUTTON_LAST + 1));
    // A sweep over every valid code shows that no out-of-range press reached a valid slot; ASSERT
    // stops at the first hit rather than reporting each one.
    for (int key = 0; key <= GLFW_KEY_LAST; ++key) ASSERT_FALSE(window.isKeyDown(key)) << key;
    for (int button = 0; button <= GLFW_MOUSE_BUTTON_LAST; ++button) ASSERT_FALSE(window.isMouseButtonDown(button));
}

// A callback already sees the event it is called for, camera or not.
TEST_F(InputStateTest, CallbacksSeeTheStateOfTheirOwnEvent) {
    // One entry per callback call, with std::to_string(bool) giving "1" or "0", so the final
    // comparison shows both the order of calls and the state each callback saw.
    std::vector<std::string> seen;
    window.setKeyCallback([&](Window* w, int key, int, int, int) {
        seen.push_back("key " + std::to_string(w->isKeyDown(key)));
    });
    window.setMouseButtonCallback([&](Window* w, int button, int, int) {
        seen.push_back("button " + std::to_string(w->isMouseButtonDown(button)));
    });
    window.setCursorPosCallback([&](Window* w, double x, double y) {
        seen.push_back("cursor " + std::to_string(w->cursorPosition() == glm::dvec2(x, y)));
    });
    window.onKey(GLFW_KEY_SPACE, 65, GLFW_PRESS, 0);
    window.onMouseButton(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS, 0);
    window.onCursorPos(12.5, 40.0);
    window.onKey(GLFW_KEY_SPACE, 65, GLFW_RELEASE, 0);
    window.onMouseButton(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE, 0);
    // "key 1" after PRESS and "key 0" after RELEASE mean the handlers update their state before
    // calling the callback, so the callback never sees the state from before its own event.
    EXPECT_EQ(seen, (std::vector<std::string>{"key 1", "button 1", "cursor 1", "key 0", "button 0"}));
    EXPECT_EQ(window.cursorPosition(), glm::dvec2(12.5, 40.0));
}

// The camera's drag warps the pointer to the centre and back without an event; the
// position follows, so it stays where the pointer really is.
TEST_F(InputStateTest, CursorFollowsTheDragsWarps) {
    // Where the pointer really is: other tests' windows may keep a warp from taking effect.
    glm::dvec2 start{0.0};
    // The pointer's real position is read from GLFW before the drag starts, so the release can be
    // compared with it.
    glfwGetCursorPos(window.handle(), &start.x, &start.y);
    // With camera control on, a left press starts a drag, which puts the pointer at the centre of
    // the 1280 x 720 window, 640, 360; cursorPosition already reports that centre.
    window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    ASSERT_TRUE(window.isDragging());
    EXPECT_EQ(window.cursorPosition(), glm::dvec2(640.0, 360.0));
    EXPECT_TRUE(window.isMouseButtonDown(GLFW_MOUSE_BUTTON_LEFT));
    // During the drag a motion event to 700, 360 does not change the reported position: it stays
    // at the centre.
    window.onCursorPos(700.0, 360.0);
    EXPECT_EQ(window.cursorPosition(), glm::dvec2(640.0, 360.0));
    window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    // Releasing ends the drag, and the position returns to where the pointer was before the press.
    EXPECT_EQ(window.cursorPosition(), start);
    EXPECT_FALSE(window.isMouseButtonDown(GLFW_MOUSE_BUTTON_LEFT));

    // With camera control off the left press starts no drag, so the button state and the motion
    // event are stored as they arrive.
    window.setCameraControl(false);
    window.onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    window.onCursorPos(700.0, 20.0);
    EXPECT_TRUE(window.isMouseButtonDown(GLFW_MOUSE_BUTTON_LEFT)) << "state is kept with the camera off";
    EXPECT_EQ(window.cursorPosition(), glm::dvec2(700.0, 20.0));
}

}  // namespace
