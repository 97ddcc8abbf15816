/*
 * Tests parsePixelCheck and evaluate on synthetic pictures. filled makes a one-colour image, paint
 * overwrites a rectangle through a colour function, and passes parses a check and evaluates it
 * against the shared background. Each picture test asserts which checks pass and which fail on one
 * drawing.
 */
#include "tests/examples/PixelCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quillbeck::examples;

// Fills the pictures and is also evaluate's background, so unpainted pixels always count as
// background.
const glm::ivec3 background{0, 0, 77};

Image filled(int width, int height, glm::ivec3 colour) {
    Image image;
    image.width = width;
    image.height = height;
    // rgb is row-major, three bytes per pixel in r, g, b order; each component must fit 0..255
    // before the cast.
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < 3; ++c) image.rgb.push_back(static_cast<std::uint8_t>(colour[c]));
    return image;
}

// Right and bottom are exclusive and nothing is clipped, so the rectangle must lie inside the
// image.
void paint(Image& image, int left, int top, int right, int bottom, glm::ivec3 (*colourAt)(int, int)) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const glm::ivec3 c = colourAt(x, y);
            for (int k = 0; k < 3; ++k)
                image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3 + k] =
                    static_cast<std::uint8_t>(c[k]);
        }
}

bool passes(const std::string& text, const Image& image) {
    const auto check = parsePixelCheck(text);
    // A parse failure fails the test here, and the call then returns false instead of
    // dereferencing.
    EXPECT_TRUE(check.has_value()) << text;
    return check && evaluate(*check, image, background).passed;
}

TEST(PixelCheckTest, ParsesTheDocumentedFormsAndRejectsOthers) {
    for (const char* good : {"centre:varied", "corners:background", "centre:drawn", "0,0,30,10:#ffffff",
                             "50,50,100,100:#A0b1c2"})
        EXPECT_TRUE(parsePixelCheck(good).has_value()) << good;
    // "0,0,10,10 :drawn" fails because the last field "10 " is not wholly a number, and
    // "0,0,30:drawn" because a fourth field is missing.
    for (const char* bad : {"", "centre", "middle:drawn", "centre:blue", "centre:#fff", "centre:#gg0000",
                            "0,0,30:drawn", "0,0,30,10,5:drawn", "30,0,10,10:drawn", "0,0,101,10:drawn",
                            "-1,0,10,10:drawn", "0,0,10,10 :drawn"})
        EXPECT_FALSE(parsePixelCheck(bad).has_value()) << bad;

    const auto rect = parsePixelCheck("10,20,30,40:#ff8000");
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->percent, glm::ivec4(10, 20, 30, 40));
    EXPECT_EQ(rect->colour, glm::ivec3(255, 128, 0));
}

// An empty window must fail every check that says something was drawn.
TEST(PixelCheckTest, AnEmptyPictureIsOnlyBackground) {
    const Image empty = filled(800, 600, background);
    EXPECT_TRUE(passes("corners:background", empty));
    EXPECT_TRUE(passes("centre:background", empty));
    EXPECT_FALSE(passes("centre:drawn", empty));
    EXPECT_FALSE(passes("centre:varied", empty));
    // No red pixel exists at all, while a colour check needs 20.
    EXPECT_FALSE(passes("0,0,100,100:#ff0000", empty));
}

TEST(PixelCheckTest, AShadedSquareInTheMiddleIsDrawnAndVaried) {
    Image image = filled(800, 600, background);
    // The square covers x 360 to 439 and y 260 to 339 and holds the whole centre region (382 to
    // 417, 282 to 317); red and green rise to 237, and blue 128 is 51 from the background's 77.
    paint(image, 360, 260, 440, 340,
          [](int x, int y) { return glm::ivec3((x - 360) * 3, (y - 260) * 3, 128); });
    EXPECT_TRUE(passes("centre:drawn", image));
    EXPECT_TRUE(passes("centre:varied", image));
    EXPECT_TRUE(passes("corners:background", image));
    // A third of the region (rows 240 to 260) lies above the square: not "drawn".
    EXPECT_FALSE(passes("45,40,55,50:drawn", image));
}

TEST(PixelCheckTest, OneFlatColourIsDrawnButNotVaried) {
    Image image = filled(800, 600, background);
    // The 200 x 200 square holds the whole centre region, and one colour gives a spread of 0, not
    // over 30.
    paint(image, 300, 200, 500, 400, [](int, int) { return glm::ivec3(200, 40, 40); });
    EXPECT_TRUE(passes("centre:drawn", image));
    EXPECT_FALSE(passes("centre:varied", image));
    // #c82828 is exactly the painted (200, 40, 40); #28c828 is off by 160 in red and green.
    EXPECT_TRUE(passes("centre:#c82828", image));
    EXPECT_FALSE(passes("centre:#28c828", image));
}

TEST(PixelCheckTest, OnePixelInACornerIsNotBackground) {
    // Each corner pixel lies in one of the 8 x 8 squares, and one non-background pixel is enough
    // to fail.
    for (glm::ivec2 corner : {glm::ivec2(0, 0), glm::ivec2(799, 0), glm::ivec2(0, 599), glm::ivec2(799, 599)}) {
        Image image = filled(800, 600, background);
        paint(image, corner.x, corner.y, corner.x + 1, corner.y + 1, [](int, int) { return glm::ivec3(255); });
        EXPECT_FALSE(passes("corners:background", image)) << corner.x << ", " << corner.y;
    }
}

// Text-sized marks in a percent band: found there, not in the band next to it.
TEST(PixelCheckTest, AColourIsFoundOnlyInsideItsRectangle) {
    Image image = filled(1000, 500, background);
    // On 1000 x 500, 0,0,20,10 spans x 0 to 199 and y 0 to 49, so the 100 x 20 mark lies inside
    // it; the neighbouring bands start at x 200 and y 50, past the mark, and 250 is within 40 of
    // 255.
    paint(image, 20, 10, 120, 30, [](int, int) { return glm::ivec3(250, 250, 250); });
    EXPECT_TRUE(passes("0,0,20,10:#ffffff", image));
    EXPECT_FALSE(passes("20,0,40,10:#ffffff", image));
    EXPECT_FALSE(passes("0,10,20,20:#ffffff", image));
}

}  // namespace
