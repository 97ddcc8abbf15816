// The grid example's keys pressed for real on the display: O switches between perspective
// and orthographic, Escape and Q end the program with exit code 0.

#include "tests/examples/ExampleTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quillbeck::examples;

constexpr glm::ivec3 clearColour{0, 0, 77};  // the window's default clear colour, (0, 0, 0.3)

// The grid is seen from above its near edge, so its far edge is the top of the drawing.
// Perspective draws the far edge about half as wide as the near one; orthographic draws
// them equally wide.
constexpr float perspectiveAtMost = 0.8f;
constexpr float orthographicAtLeast = 0.95f;
constexpr float orthographicAtMost = 1.05f;

class GridExample : public ExampleTest {
protected:
    GridExample() : ExampleTest(clearColour) {}

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(EXAMPLE_PROGRAM, "Grid")); }

    ::testing::AssertionResult showsPerspective() { return showsWidthRatio(0.0f, perspectiveAtMost); }
    ::testing::AssertionResult showsOrthographic() {
        return showsWidthRatio(orthographicAtLeast, orthographicAtMost);
    }
};

TEST_F(GridExample, OSwitchesToOrthographicAndBack) {
    ASSERT_TRUE(showsPerspective());
    ASSERT_TRUE(press("o"));
    EXPECT_TRUE(showsOrthographic());
    ASSERT_TRUE(press("o"));
    EXPECT_TRUE(showsPerspective());
}

// Takes the X key name of a key that closes the window.
class GridCloseKey : public GridExample, public ::testing::WithParamInterface<const char*> {};

TEST_P(GridCloseKey, EndsTheProgramWithExitCodeZero) {
    ASSERT_TRUE(showsPerspective());
    ASSERT_TRUE(press(GetParam()));
    const auto status = example->waitForExit(exitLimit);
    ASSERT_TRUE(status) << "still running " << exitLimit.count() << " s after " << GetParam();
    EXPECT_TRUE(status->exited && status->code == 0)
        << "exit code " << status->code << ", signal " << status->signal;
    EXPECT_EQ(example->standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, GridCloseKey, ::testing::Values("Escape", "q"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
