#pragma once

#include "tests/viewer_e2e/ViewerProcess.h"

#include <glm/glm.hpp>

#include <optional>
#include <string>
#include <string_view>

// What an example's screenshot must show, written as "<region>:<expectation>".
//
// Regions:
//   centre        a square around the middle, half a side of 3% of the shorter window side
//                 (at least 4 pixels)
//   corners       the four 8 x 8 pixel squares at the window's corners
//   x0,y0,x1,y1   a rectangle in percent of the window's width and height, from the
//                 top-left; for example 0,0,30,10 is the top-left band
// Expectations:
//   background    every pixel is the background colour
//   drawn         at least three quarters of the pixels are not the background colour
//   varied        one colour channel spans more than 30 levels: several colours, not a
//                 flat fill
//   #rrggbb       at least 20 pixels are within 40 levels of that colour in every channel
namespace quillbeck::examples {

using quillbeck::e2e::Image;

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

struct PixelCheck {
    enum class Region { centre, corners, percent };
    enum class Expectation { background, drawn, varied, colour };

    std::string text;
    Region region = Region::centre;
    glm::ivec4 percent{0};  // x0, y0, x1, y1 of Region::percent
    Expectation expectation = Expectation::drawn;
    glm::ivec3 colour{0};   // of Expectation::colour
};

// The check `text` describes, or nothing when it is not one of the forms above.
std::optional<PixelCheck> parsePixelCheck(std::string_view text);

// "#rrggbb" as a colour.
std::optional<glm::ivec3> parseColour(std::string_view text);

struct CheckResult {
    bool passed = false;
    std::string detail;  // what was measured, for the report
};

// Channel difference up to which a pixel counts as the background colour.
constexpr int backgroundTolerance = 3;

CheckResult evaluate(const PixelCheck& check, const Image& image, glm::ivec3 background);

}  // namespace quillbeck::examples
