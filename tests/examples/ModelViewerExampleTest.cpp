// The model viewer's keys and mouse used for real on the display, on assimp's unit cube: O
// switches between perspective and orthographic, the wheel and a left drag move the camera,
// F frames the model as at start, W switches to wireframe and back, P saves the window as a
// PNG file.

#include "tests/examples/ExampleTest.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace quillbeck::examples;

const std::string cube = "/usr/share/assimp/models/OBJ/box.obj";

constexpr glm::ivec3 clearColour{38, 38, 46};  // the viewer's clear colour, (0.15, 0.15, 0.18)
// The overlay's two lines, 23 pixels apart, start 10 pixels down and end by row 60; the
// framed cube begins below row 130 in either projection, the file's name over its centre.
constexpr int firstCubeRow = 100;  // pixels

// The cube is point-symmetric, and so is its orthographic picture: it is as wide a tenth of
// its height below its top as that far above its bottom. The close perspective camera sees
// the top face nearly edge-on, a wide flat band, above the pointed near bottom corner: there
// the top is about 3 times as wide.
constexpr float perspectiveAtLeast = 1.5f;
constexpr float perspectiveAtMost = 10.0f;
constexpr float orthographicAtLeast = 0.95f;
constexpr float orthographicAtMost = 1.05f;

// llvmpipe draws the same scene to the same pixels, so the same camera gives the same
// picture; a few stray pixels are allowed. A moved camera changes far more of it.
constexpr int changedLevels = 16;            // levels of one channel
constexpr double sameShareAtMost = 0.001;    // of the pixels below the overlay
constexpr double movedShareAtLeast = 0.02;   // of the pixels below the overlay

// Share of the pixels from row `firstRow` down that differ by more than `changedLevels` in a
// channel; 1 when the pictures differ in size.
double changedShare(const Image& a, const Image& b, int firstRow) {
    if (a.width != b.width || a.height != b.height || firstRow >= a.height) return 1.0;
    int changed = 0;
    for (int y = firstRow; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const glm::ivec3 d = glm::abs(a.at(x, y) - b.at(x, y));
            if (glm::max(d.r, glm::max(d.g, d.b)) > changedLevels) ++changed;
        }
    return double(changed) / (double(a.width) * double(a.height - firstRow));
}

class ModelViewerExample : public ExampleTest {
protected:
    ModelViewerExample() : ExampleTest(clearColour, firstCubeRow) {}

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(EXAMPLE_PROGRAM, "Model viewer", {cube})); }

    ::testing::AssertionResult showsPerspective() {
        return showsWidthRatio(perspectiveAtLeast, perspectiveAtMost);
    }
    ::testing::AssertionResult showsOrthographic() {
        return showsWidthRatio(orthographicAtLeast, orthographicAtMost);
    }

    // The picture once the framed cube is drawn in perspective.
    std::optional<Image> framedPicture() {
        if (!showsPerspective()) return std::nullopt;
        return example->screenshot();
    }

    // Waits until the share of pixels changed against `reference` lies in [lowest, highest];
    // the last share seen otherwise, for the failure message.
    ::testing::AssertionResult showsChangedShare(const Image& reference, double lowest, double highest) {
        std::optional<double> share;
        const bool shown = quillbeck::e2e::eventually(
            [&] {
                const auto shot = example->screenshot();
                share = shot ? std::optional(changedShare(reference, *shot, firstCubeRow)) : std::nullopt;
                return share && *share >= lowest && *share <= highest;
            },
            pictureLimit);
        if (shown) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "changed share of the picture: " << (share ? std::to_string(*share) : "no picture")
               << ", expected " << lowest << " to " << highest;
    }
    ::testing::AssertionResult showsSamePictureAs(const Image& reference) {
        return showsChangedShare(reference, 0.0, sameShareAtMost);
    }
    ::testing::AssertionResult showsOtherPictureThan(const Image& reference) {
        return showsChangedShare(reference, movedShareAtLeast, 1.0);
    }
};

TEST_F(ModelViewerExample, OSwitchesToOrthographicAndBackToTheFirstPicture) {
    const auto framed = framedPicture();
    ASSERT_TRUE(framed) << "no perspective picture of the cube";
    ASSERT_TRUE(press("o"));
    EXPECT_TRUE(showsOrthographic());
    ASSERT_TRUE(press("o"));
    EXPECT_TRUE(showsSamePictureAs(*framed));
}

// Share of the pixels from row `firstRow` down that are not the background.
double drawnShare(const Image& image, glm::ivec3 background, int firstRow) {
    int drawn = 0;
    for (int y = firstRow; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) drawn += !isBackground(image.at(x, y), background);
    return double(drawn) / (double(image.width) * double(image.height - firstRow));
}

TEST_F(ModelViewerExample, WSwitchesToTheWireframeAndBack) {
    const auto framed = framedPicture();
    ASSERT_TRUE(framed) << "no perspective picture of the cube";
    const double solid = drawnShare(*framed, background, firstCubeRow);
    ASSERT_TRUE(press("w"));
    // The cube's outline and the triangles' diagonals cover a small part of its area.
    std::optional<double> share;
    EXPECT_TRUE(quillbeck::e2e::eventually(
        [&] {
            const auto shot = example->screenshot();
            share = shot ? std::optional(drawnShare(*shot, background, firstCubeRow)) : std::nullopt;
            return share && *share > 0.0 && *share < solid / 4;
        },
        pictureLimit))
        << "drawn share " << (share ? std::to_string(*share) : "no picture") << ", solid " << solid;
    ASSERT_TRUE(press("w"));
    EXPECT_TRUE(showsSamePictureAs(*framed));
}

// The PNG the program writes holds what the window shows.
TEST_F(ModelViewerExample, PSavesTheWindowAsAPng) {
    const std::filesystem::path png = std::filesystem::path(EXAMPLE_PROGRAM).parent_path() / "model-viewer-1.png";
    std::filesystem::remove(png);
    const auto framed = framedPicture();
    ASSERT_TRUE(framed) << "no perspective picture of the cube";
    ASSERT_TRUE(press("p"));
    ASSERT_TRUE(quillbeck::e2e::eventually([&] { return std::filesystem::exists(png); }, pictureLimit));
    Image saved;
    ASSERT_TRUE(quillbeck::e2e::eventually(
        [&] {
            int channels = 0;
            stbi_uc* rgb = stbi_load(png.c_str(), &saved.width, &saved.height, &channels, 3);
            if (rgb == nullptr) return false;
            saved.rgb.assign(rgb, rgb + std::size_t(saved.width) * saved.height * 3);
            stbi_image_free(rgb);
            return true;
        },
        pictureLimit))
        << "the PNG does not decode";
    std::filesystem::remove(png);
    EXPECT_EQ(saved.width, framed->width);
    EXPECT_EQ(saved.height, framed->height);
    EXPECT_LE(changedShare(saved, *framed, firstCubeRow), sameShareAtMost);
}

// xdotool commands that move the camera, given with the pointer in the window's middle.
struct CameraMove {
    const char* name;
    std::vector<std::string> commands;
};

// Names the move in the test's description.
void PrintTo(const CameraMove& move, std::ostream* out) { *out << move.name; }

class ModelViewerCameraMove : public ModelViewerExample,
                              public ::testing::WithParamInterface<CameraMove> {};

TEST_P(ModelViewerCameraMove, ChangesTheViewAndFFramesTheCubeAsAtStart) {
    const auto framed = framedPicture();
    ASSERT_TRUE(framed) << "no perspective picture of the cube";
    ASSERT_TRUE(xdotool("mousemove --window " + example->window() + " 640 360"));
    for (const std::string& command : GetParam().commands) ASSERT_TRUE(xdotool(command));
    EXPECT_TRUE(showsOtherPictureThan(*framed));
    ASSERT_TRUE(press("f"));
    EXPECT_TRUE(showsSamePictureAs(*framed));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ModelViewerCameraMove,
    ::testing::Values(CameraMove{"WheelOut", {"click --repeat 10 --delay 20 5"}},
                      CameraMove{"LeftDrag", {"mousedown 1", "mousemove_relative -- 200 100", "mouseup 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
