#pragma once

// A fixture for tests that run one example program on the display and use it as a user
// does: it starts the program, sends keys and mouse input to its window with xdotool and
// measures the screenshots.

#include "tests/examples/PixelCheck.h"
#include "tests/viewer_e2e/ViewerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillbeck::examples {

// A sanitizer build on the software renderer starts slowly; these bound every wait.
constexpr auto startupLimit = e2e::seconds(90);
constexpr auto pictureLimit = e2e::seconds(30);
constexpr auto exitLimit = e2e::seconds(30);

inline bool isBackground(glm::ivec3 colour, glm::ivec3 background) {
    const glm::ivec3 d = glm::abs(colour - background);
    return glm::max(d.r, glm::max(d.g, d.b)) <= backgroundTolerance;
}

// Pixels from the first to the last one that is not background in row `y`; 0 if none.
inline int drawnWidth(const Image& image, int y, glm::ivec3 background) {
    int left = image.width, right = -1;
    for (int x = 0; x < image.width; ++x) {
        if (isBackground(image.at(x, y), background)) continue;
        left = std::min(left, x);
        right = x;
    }
    return right < left ? 0 : right - left + 1;
}

// Of the drawing in the rows from `firstRow` down: its width a tenth of its height below its
// top over its width as far above its bottom; nothing when nothing is drawn there. The two
// projections tell apart by it: a parallel projection keeps the symmetries of what it shows,
// a perspective one draws near parts larger than far ones.
inline std::optional<float> topOverBottomWidth(const Image& image, glm::ivec3 background, int firstRow) {
    int top = -1, bottom = -1;
    for (int y = std::max(firstRow, 0); y < image.height; ++y) {
        if (drawnWidth(image, y, background) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return std::nullopt;
    const int inset = (bottom - top) / 10;
    const int bottomWidth = drawnWidth(image, bottom - inset, background);
    if (bottomWidth == 0) return std::nullopt;
    return float(drawnWidth(image, top + inset, background)) / float(bottomWidth);
}

class ExampleTest : public ::testing::Test {
protected:
    // `background` is the program's clear colour; rows above `firstDrawingRow` hold its
    // overlay, not the drawing.
    explicit ExampleTest(glm::ivec3 background, int firstDrawingRow = 0)
        : background(background), firstDrawingRow(firstDrawingRow) {}

    // Starts `program` with `arguments` from its own directory and waits for its window.
    void start(const std::filesystem::path& program, const std::string& title,
               const std::vector<std::string>& arguments = {}) {
        example.emplace(program, program.parent_path(), std::vector<std::string>{}, arguments);
        ASSERT_FALSE(example->waitForWindow(startupLimit, title).empty())
            << "no window titled \"" << title << "\"; standard error:\n" << example->standardError();
    }

    // Runs `xdotool <arguments>`.
    ::testing::AssertionResult xdotool(const std::string& arguments) {
        const std::string command = "xdotool " + arguments;
        if (e2e::runCommand(command).exitCode == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "failed: " << command;
    }

    // Focuses the window and presses `key` (an X key name) as a user does.
    ::testing::AssertionResult press(const std::string& key) {
        return xdotool("windowactivate --sync " + example->window() + " key " + key);
    }

    // Waits until a screenshot's topOverBottomWidth() lies in [lowest, highest]; the last
    // ratio seen otherwise, for the failure message.
    ::testing::AssertionResult showsWidthRatio(float lowest, float highest) {
        std::optional<float> ratio;
        const bool shown = e2e::eventually(
            [&] {
                const auto shot = example->screenshot();
                ratio = shot ? topOverBottomWidth(*shot, background, firstDrawingRow) : std::nullopt;
                return ratio && *ratio >= lowest && *ratio <= highest;
            },
            pictureLimit);
        if (shown) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "top width over bottom width: " << (ratio ? std::to_string(*ratio) : "no picture")
               << ", expected " << lowest << " to " << highest;
    }

    const glm::ivec3 background;
    const int firstDrawingRow;
    std::optional<e2e::ViewerProcess> example;
};

}  // namespace quillbeck::examples
