// The grid example's keys pressed for real on the display: O switches between perspective
// and orthographic, Escape and Q end the program with exit code 0.

#include "tests/examples/PixelCheck.h"
#include "tests/viewer_e2e/ViewerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace quillbeck::e2e;

// A sanitizer build on the software renderer starts slowly; these bound every wait.
constexpr auto startupLimit = seconds(90);
constexpr auto pictureLimit = seconds(30);
constexpr auto exitLimit = seconds(30);

constexpr glm::ivec3 background{0, 0, 77};  // the window's default clear colour, (0, 0, 0.3)

// The grid is seen from above its near edge. Perspective draws the far edge about half as
// wide as the near one; orthographic draws them equally wide.
constexpr float perspectiveAtMost = 0.8f;
constexpr float orthographicAtLeast = 0.95f;
constexpr float orthographicAtMost = 1.05f;

bool isBackground(glm::ivec3 colour) {
    const glm::ivec3 d = glm::abs(colour - background);
    return glm::max(d.r, glm::max(d.g, d.b)) <= quillbeck::examples::backgroundTolerance;
}

// Pixels from the first to the last one that is not background in row `y`; 0 if none.
int drawnWidth(const Image& image, int y) {
    int left = image.width, right = -1;
    for (int x = 0; x < image.width; ++x) {
        if (isBackground(image.at(x, y))) continue;
        left = std::min(left, x);
        right = x;
    }
    return right < left ? 0 : right - left + 1;
}

// The drawn width a tenth of the drawing's height below its top (the grid's far edge) over
// the width as far above its bottom (the near edge); nothing when nothing is drawn.
std::optional<float> farOverNearWidth(const Image& image) {
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        if (drawnWidth(image, y) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return std::nullopt;
    const int inset = (bottom - top) / 10;
    const int nearWidth = drawnWidth(image, bottom - inset);
    if (nearWidth == 0) return std::nullopt;
    return float(drawnWidth(image, top + inset)) / float(nearWidth);
}

class GridExample : public ::testing::Test {
protected:
    void SetUp() override {
        grid.emplace(GRID_EXAMPLE, std::filesystem::path(GRID_EXAMPLE).parent_path());
        ASSERT_FALSE(grid->waitForWindow(startupLimit, "Grid").empty())
            << "no window titled \"Grid\"; standard error:\n" << grid->standardError();
    }

    // Waits until the screenshot's far-over-near width ratio lies in [lowest, highest];
    // the last ratio seen otherwise, for the failure message.
    ::testing::AssertionResult showsRatio(float lowest, float highest) {
        std::optional<float> ratio;
        const bool shown = eventually(
            [&] {
                const auto shot = grid->screenshot();
                ratio = shot ? farOverNearWidth(*shot) : std::nullopt;
                return ratio && *ratio >= lowest && *ratio <= highest;
            },
            pictureLimit);
        if (shown) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "far edge over near edge: " << (ratio ? std::to_string(*ratio) : "no picture")
               << ", expected " << lowest << " to " << highest;
    }
    ::testing::AssertionResult showsPerspective() { return showsRatio(0.0f, perspectiveAtMost); }
    ::testing::AssertionResult showsOrthographic() {
        return showsRatio(orthographicAtLeast, orthographicAtMost);
    }

    // Focuses the window and presses `key` (an X key name) as a user does.
    ::testing::AssertionResult press(const std::string& key) {
        const std::string command =
            "xdotool windowactivate --sync " + grid->window() + " key " + key;
        if (runCommand(command).exitCode == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "failed: " << command;
    }

    std::optional<ViewerProcess> grid;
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
    const auto status = grid->waitForExit(exitLimit);
    ASSERT_TRUE(status) << "still running " << exitLimit.count() << " s after " << GetParam();
    EXPECT_TRUE(status->exited && status->code == 0)
        << "exit code " << status->code << ", signal " << status->signal;
    EXPECT_EQ(grid->standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, GridCloseKey, ::testing::Values("Escape", "q"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
