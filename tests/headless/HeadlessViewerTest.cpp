// The viewer drawn with no display: quillbeck --headless --frames N --screenshot PATH.

#include "tests/headless/DecodePng.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path buildDirectory = QUILLBECK_BINARY_DIR;

struct ViewerRun {
    int exitCode = -1;
    std::string errors;  // standard error
};

// Runs the viewer from the build folder, where its font is, with `arguments` (already
// quoted for the shell).
ViewerRun runViewer(const TemporaryDirectory& directory, const std::string& arguments) {
    const fs::path errors = directory.path / "stderr.txt";
    const std::string command = "cd '" + buildDirectory.string() + "' && ./quillbeck " + arguments + " 2>'" +
                                errors.string() + "' >/dev/null";
    const int status = std::system(command.c_str());
    ViewerRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = readFile(errors);
    return run;
}

using Picture = nuv::talmo::opengl::Image;

glm::ivec3 colourAt(const Picture& picture, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + x) * 4;
    return {picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]};
}

int countIn(const Picture& picture, int left, int top, int right, int bottom, bool (*matches)(glm::ivec3)) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (matches(colourAt(picture, x, y))) ++count;
    return count;
}

bool isTextRed(glm::ivec3 c) { return c.r >= 160 && c.g <= 60 && c.b <= 60; }
// The clear colour, (0, 0, 0.3).
bool isBackground(glm::ivec3 c) { return c.r <= 2 && c.g <= 2 && std::abs(c.b - 77) <= 2; }
bool isDrawn(glm::ivec3 c) { return !isBackground(c); }

TEST(HeadlessViewer, SavesTheLastFrameWithNoDisplay) {
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "ctest runs this without a display";
    TemporaryDirectory directory;
    ASSERT_FALSE(directory.path.empty());
    const fs::path png = directory.path / "shot.png";
    const ViewerRun run = runViewer(directory, "--headless --frames 3 --screenshot '" + png.string() + "'");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    const Picture picture = quillbeck::test::decodePng(png);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 720);
    // The frame-rate text at the top-left (the overlay shows the frame before the last),
    // the cube in the middle, the background in a corner.
    EXPECT_GT(countIn(picture, 0, 0, 600, 80, isTextRed), 100);
    EXPECT_GT(countIn(picture, 540, 260, 740, 460, isDrawn), 10000);
    EXPECT_EQ(countIn(picture, 1180, 620, 1280, 720, isBackground), 100 * 100);
}

TEST(HeadlessViewer, RefusesABadCommandLineAndReportsAFailedScreenshot) {
    TemporaryDirectory directory;
    const ViewerRun badCount = runViewer(directory, "--headless --frames 0");
    EXPECT_EQ(badCount.exitCode, 2);
    EXPECT_EQ(badCount.errors,
              "Cannot start the viewer: --frames needs a whole number from 1 to 1000000000, not \"0\"\n");

    const ViewerRun unwritable = runViewer(directory, "--headless --frames 1 --screenshot /nonexistent-quillbeck/shot.png");
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_EQ(unwritable.errors,
              "Cannot save screenshot \"/nonexistent-quillbeck/shot.png\": No such file or directory\n");

    // Other arguments are ignored, each with a line, as before the options existed.
    const ViewerRun extra = runViewer(directory, "--headless --frames 1 extra");
    EXPECT_EQ(extra.exitCode, 0);
    EXPECT_EQ(extra.errors,
              "Ignoring argument \"extra\" (the viewer takes --headless, --frames N and --screenshot PATH)\n");
}

}  // namespace
