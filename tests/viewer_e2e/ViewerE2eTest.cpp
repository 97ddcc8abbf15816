#include "tests/viewer_e2e/ViewerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace quillbeck::e2e;

const std::filesystem::path viewerProgram = std::filesystem::path(QUILLBECK_BINARY_DIR) / "quillbeck";
const std::filesystem::path fontCollection =
    std::filesystem::path(QUILLBECK_BINARY_DIR) / "res" / "D2Coding.ttc";

// The sanitizer build on a software renderer starts slowly; these bound every wait.
constexpr auto startupLimit = seconds(90);
constexpr auto reactionLimit = seconds(30);

// The window's clear colour, (0, 0, 0.3) in 8 bits.
const glm::ivec3 background{0, 0, 77};
// Channel tolerance for "is the background".
constexpr int backgroundTolerance = 3;

bool isBackground(glm::ivec3 colour) {
    const glm::ivec3 d = glm::abs(colour - background);
    return d.r <= backgroundTolerance && d.g <= backgroundTolerance && d.b <= backgroundTolerance;
}

// The frame-rate text is opaque red; its anti-aliased edges are not counted.
bool isTextRed(glm::ivec3 c) { return c.r >= 160 && c.g <= 60 && c.b <= 60; }

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    int count = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The red pixels of the band at the top-left where the text is written (pen at 24, 24,
// 24 pixels high); the axis lines never reach it from the start-up camera.
Box textBox(const Image& image) {
    Box box{image.width, image.height, -1, -1, 0};
    for (int y = 0; y < std::min(image.height, 80); ++y)
        for (int x = 0; x < std::min(image.width, 600); ++x)
            if (isTextRed(image.at(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
    return box;
}

// Enough red for a line of text, not a stray pixel.
constexpr int minimumTextPixels = 100;

// The square of half-side `radius` around the centre of the picture: how many of its pixels
// are not background, and the largest range of one colour channel over it.
struct Square {
    int pixels = 0;
    int covered = 0;
    int spread = 0;
};

Square squareAround(const Image& image, int radius) {
    const int cx = image.width / 2, cy = image.height / 2;
    Square square;
    glm::ivec3 lowest{255}, highest{0};
    for (int y = std::max(0, cy - radius); y < std::min(image.height, cy + radius); ++y)
        for (int x = std::max(0, cx - radius); x < std::min(image.width, cx + radius); ++x) {
            const glm::ivec3 c = image.at(x, y);
            ++square.pixels;
            if (!isBackground(c)) ++square.covered;
            lowest = glm::min(lowest, c);
            highest = glm::max(highest, c);
        }
    const glm::ivec3 range = highest - lowest;
    square.spread = std::max({range.r, range.g, range.b});
    return square;
}

// Pixels that changed between two pictures outside the text band and outside a disc around
// the centre that holds the turning cube: only a camera move changes them.
int staticRegionChanges(const Image& a, const Image& b) {
    const int cx = a.width / 2, cy = a.height / 2;
    const int cubeRadius = 230;
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < cubeRadius * cubeRadius) continue;
            if (y < 90 && x < 700) continue;
            const glm::ivec3 d = glm::abs(a.at(x, y) - b.at(x, y));
            if (std::max({d.r, d.g, d.b}) > 24) ++count;
        }
    return count;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

class ViewerE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "needs an X display with a window manager: run under scripts/with-display.sh";
        ASSERT_TRUE(std::filesystem::exists(viewerProgram)) << viewerProgram;
        ASSERT_TRUE(std::filesystem::exists(fontCollection)) << fontCollection;
    }

    // Starts the viewer from a fresh working directory holding res/D2Coding.ttc and waits
    // until its window shows the frame-rate text: by then a few frames have been drawn.
    void startViewer() {
        std::filesystem::create_directory(workingDirectory.path() / "res");
        std::filesystem::create_symlink(fontCollection, workingDirectory.path() / "res" / "D2Coding.ttc");
        viewer.emplace(viewerProgram, workingDirectory.path());
        ASSERT_FALSE(viewer->waitForWindow(startupLimit).empty())
            << "no Quillbeck window; standard error:\n" << viewer->standardError();
        ASSERT_TRUE(eventually(
            [&] {
                const auto shot = viewer->screenshot();
                return shot && textBox(*shot).count >= minimumTextPixels;
            },
            startupLimit))
            << "the frame-rate text did not appear; standard error:\n" << viewer->standardError();
    }

    Image screenshot() {
        std::optional<Image> shot;
        eventually([&] { return (shot = viewer->screenshot()).has_value(); }, reactionLimit);
        if (!shot) ADD_FAILURE() << "no screenshot of window " << viewer->window();
        return shot.value_or(Image{});
    }

    // Runs an xdotool or wmctrl command and fails the test when it fails.
    void command(const std::string& line) {
        const CommandResult result = runCommand(line);
        EXPECT_EQ(result.exitCode, 0) << line;
    }

    // Closes the window the way a user does and expects a clean exit.
    void closeAndExpectCleanExit() {
        command("wmctrl -i -c " + viewer->window());
        const auto status = viewer->waitForExit(reactionLimit);
        ASSERT_TRUE(status.has_value()) << "still running after the window was closed";
        EXPECT_TRUE(status->exited) << "ended by signal " << status->signal;
        EXPECT_EQ(status->code, 0);
        EXPECT_EQ(viewer->standardError(), "");
    }

    TemporaryDirectory workingDirectory;
    std::optional<ViewerProcess> viewer;
};

TEST_F(ViewerE2eTest, StartupShowsBackgroundTextAndCube) {
    ASSERT_NO_FATAL_FAILURE(startViewer());
    const Image shot = screenshot();
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 720);

    for (glm::ivec2 corner : {glm::ivec2(2, 2), glm::ivec2(1277, 2), glm::ivec2(2, 717),
                              glm::ivec2(1277, 717)}) {
        const glm::ivec3 c = shot.at(corner.x, corner.y);
        EXPECT_TRUE(isBackground(c)) << "corner (" << corner.x << ", " << corner.y << ") is ("
                                     << c.r << ", " << c.g << ", " << c.b << ")";
    }

    // 24-pixel text from the pen at (24, 24): its baseline is 48 pixels down.
    const Box text = textBox(shot);
    EXPECT_GE(text.count, minimumTextPixels);
    EXPECT_NEAR(text.left, 24, 4);
    EXPECT_GE(text.top, 24);
    EXPECT_LE(text.bottom, 56);
    EXPECT_GT(text.width(), 200);  // "Framerate: " alone is 11 cells of 12 pixels

    // The cube fills the middle with its blended corner colours. Where a face blends
    // through (0, 0, 0.3) it matches the background, so a few pixels may.
    const Square middle = squareAround(shot, 30);
    EXPECT_GE(middle.covered, 0.75 * middle.pixels);
    EXPECT_GT(middle.spread, 30) << "one flat colour, not the cube";
}

TEST_F(ViewerE2eTest, LeftDragTurnsTheCameraAndGivesTheCursorBack) {
    ASSERT_NO_FATAL_FAILURE(startViewer());
    const std::string& window = viewer->window();

    // Outside the cube, the picture holds still while the camera does.
    const Image before = screenshot();
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_EQ(staticRegionChanges(before, screenshot()), 0);

    command("xdotool mousemove --window " + window + " 900 500");
    const auto start = pointerLocation();
    ASSERT_TRUE(start.has_value());

    // A press hides the cursor and moves it to the centre of the window.
    command("xdotool mousedown 1");
    std::optional<glm::ivec2> centre;
    ASSERT_TRUE(eventually([&] { return (centre = pointerLocation()) && *centre != *start; },
                           reactionLimit))
        << "the press did not move the cursor to the centre";

    // Right and down from the centre: the camera turns and rises; then it is re-centred.
    command("xdotool mousemove_relative -- 150 80");
    ASSERT_TRUE(eventually([&] { return pointerLocation() == centre; }, reactionLimit))
        << "the cursor was not put back to the centre after the move";

    command("xdotool mouseup 1");
    EXPECT_TRUE(eventually([&] { return pointerLocation() == start; }, reactionLimit))
        << "the cursor did not come back to where the drag began";

    int changed = 0;
    EXPECT_TRUE(eventually(
        [&] { return (changed = staticRegionChanges(before, screenshot())) > 300; }, reactionLimit))
        << "only " << changed << " pixels outside the cube changed";
    closeAndExpectCleanExit();
}

TEST_F(ViewerE2eTest, WheelChangesTheCubeSizeOnScreen) {
    ASSERT_NO_FATAL_FAILURE(startViewer());
    const std::string& window = viewer->window();
    constexpr int radius = 350;
    const int initial = squareAround(screenshot(), radius).covered;
    ASSERT_GT(initial, 10000);

    // Turning alone changes the cube's outline by less than a factor of two; the wheel steps
    // move the camera from 10 to 4 and then to 25 units away.
    command("xdotool mousemove --window " + window + " 640 360");
    command("xdotool click --repeat 60 --delay 5 4");
    int nearer = 0;
    EXPECT_TRUE(eventually([&] { return (nearer = squareAround(screenshot(), radius).covered) > 2.5 * initial; },
                           reactionLimit))
        << "after zooming in: " << nearer << " pixels, at first " << initial;

    command("xdotool click --repeat 220 --delay 5 5");
    int farther = 0;
    EXPECT_TRUE(eventually([&] { return (farther = squareAround(screenshot(), radius).covered) < 0.4 * initial; },
                           reactionLimit))
        << "after zooming out: " << farther << " pixels, at first " << initial;
    closeAndExpectCleanExit();
}

TEST_F(ViewerE2eTest, ResizeKeepsTheTextAtTheTopLeftAtTheSamePixelSize) {
    ASSERT_NO_FATAL_FAILURE(startViewer());
    const Box before = textBox(screenshot());

    command("wmctrl -i -r " + viewer->window() + " -e 0,0,0,800,600");
    // Until the viewer draws again, the window shows the top-left of the old picture, text
    // included; a frame drawn at the new size has the cube in its middle.
    std::optional<Image> shot;
    ASSERT_TRUE(eventually(
        [&] {
            shot = viewer->screenshot();
            if (!shot || shot->width != 800 || shot->height != 600) return false;
            const Square middle = squareAround(*shot, 30);
            return middle.covered >= 0.75 * middle.pixels;
        },
        reactionLimit))
        << "no frame drawn at 800 x 600";
    EXPECT_TRUE(isBackground(shot->at(797, 597)));

    // The text written after the resize sits where it was, just as tall: one overlay pixel
    // is still one window pixel.
    Box after;
    EXPECT_TRUE(eventually(
        [&] {
            shot = viewer->screenshot();
            if (!shot) return false;
            after = textBox(*shot);
            return after.count >= minimumTextPixels && std::abs(after.left - before.left) <= 1 &&
                   std::abs(after.top - before.top) <= 1 &&
                   std::abs(after.height() - before.height()) <= 1;
        },
        reactionLimit))
        << "before: left " << before.left << " top " << before.top << " height " << before.height()
        << "; after: left " << after.left << " top " << after.top << " height " << after.height();
    closeAndExpectCleanExit();
}

TEST_F(ViewerE2eTest, ClosingTheWindowExitsWithZeroAndNoDiagnostics) {
    ASSERT_NO_FATAL_FAILURE(startViewer());
    closeAndExpectCleanExit();
}

TEST_F(ViewerE2eTest, WithoutTheFontTheFirstFrameFailsWithExitCodeOne) {
    viewer.emplace(viewerProgram, workingDirectory.path());  // no res/ in it
    const auto status = viewer->waitForExit(startupLimit);
    ASSERT_TRUE(status.has_value()) << "still running without its font";
    EXPECT_TRUE(status->exited) << "ended by signal " << status->signal;
    EXPECT_EQ(status->code, 1);

    // First the viewer says where it looked and where the build put the font; then come the
    // library's own lines and last the program's report of the exception.
    const std::vector<std::string> errors = lines(viewer->standardError());
    ASSERT_FALSE(errors.empty());
    const std::filesystem::path lookedAt =
        std::filesystem::canonical(workingDirectory.path()) / "res" / "D2Coding.ttc";
    EXPECT_EQ(errors.front(), "Font not found: \"" + lookedAt.string() +
                                  "\": the build folder has a copy at \"" + fontCollection.string() +
                                  "\", so run the viewer from \"" + QUILLBECK_BINARY_DIR + "\"");
    const auto charSize = std::find(errors.begin(), errors.end(), "Cannot set char size");
    EXPECT_NE(charSize, errors.end()) << viewer->standardError();
    EXPECT_EQ(errors.back(), "Error: Cannot set char size");
}

TEST_F(ViewerE2eTest, WithoutADisplayItExitsNonZeroBeforeAnythingElse) {
    viewer.emplace(viewerProgram, workingDirectory.path(),
                   std::vector<std::string>{"DISPLAY=:7357", "WAYLAND_DISPLAY="});
    const auto status = viewer->waitForExit(startupLimit);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited) << "ended by signal " << status->signal;
    EXPECT_NE(status->code, 0);
    EXPECT_EQ(viewer->standardError(), "Cannot initialize glfw: X11: Failed to open display :7357\n");
}

}  // namespace
