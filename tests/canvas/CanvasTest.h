#pragma once

#include "opengl/Canvas.h"
#include "tests/support/OffscreenTest.h"

#include <glm/glm.hpp>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace quillbeck::test {

// A Canvas over the whole offscreen target (transparent black, 128 x 128).
class CanvasTest : public OffscreenTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The target's pixel (x, y) in canvas coordinates (y from the top) of `pixels` as
    // readTarget() gives them.
    static glm::u8vec4 at(const std::vector<glm::u8vec4>& pixels, int x, int y);

    std::optional<nuv::talmo::opengl::Canvas> canvas;
};

// Whether a point in canvas pixels lies inside a shape.
using Inside = std::function<bool(glm::vec2)>;

// The largest difference between a pixel's alpha over `alpha` (the shape's own) and the
// fraction of the pixel that `inside` covers, found by sampling 32 x 32 points a pixel over `box`
// (left, top, right, bottom in whole pixels); every pixel outside the box must be
// transparent, and counts as a difference of 1 if not.
struct CoverageError {
    float error = 0.0f;
    glm::ivec2 pixel{-1};
    float expected = 0.0f;
    float actual = 0.0f;
};
std::ostream& operator<<(std::ostream& out, const CoverageError& found);
CoverageError coverageError(const std::vector<glm::u8vec4>& pixels, const Inside& inside, glm::ivec4 box,
                            float alpha = 1.0f);
// The pixel box around points, grown by `margin` pixels and kept within the target.
glm::ivec4 boxAround(const std::vector<glm::vec2>& points, float margin);

}  // namespace quillbeck::test
