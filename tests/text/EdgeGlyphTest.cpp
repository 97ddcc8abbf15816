// Glyphs that reach only a little way into the overlay still show that part: quads are
// dropped only when wholly outside, and the composite reaches the edges.

#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"

#include <string>

namespace {

using quillbeck::test::colorNear;
using quillbeck::test::d2codingPath;
using quillbeck::test::readPixelFromTop;
using quillbeck::test::ReferenceFace;
using quillbeck::test::ReferenceGlyph;
using quillbeck::test::D2CodingTest;

// Linear filtering samples texel centres exactly here; the rest is 8-bit rounding.
constexpr int edgeTolerance = 3;

struct EdgeCase {
    const char* name;
    glm::ivec2 direction;  // the way out of the viewport
};

void PrintTo(const EdgeCase& testCase, std::ostream* out) { *out << testCase.name; }

class EdgeGlyphTest : public D2CodingTest, public ::testing::WithParamInterface<EdgeCase> {
protected:
    const ReferenceFace reference{d2codingPath};
};

// Only the glyph's outermost rows or columns lie inside the viewport: they must still show.
TEST_P(EdgeGlyphTest, GlyphMostlyOutsideShowsItsInsidePart) {
    constexpr int size = 48;
    constexpr int inside = 2;  // texels
    const ReferenceGlyph m = reference.render(U'M', size);
    const int w = static_cast<int>(m.width);
    const int h = static_cast<int>(m.rows);
    const glm::ivec2 out = GetParam().direction;
    // Top-left of the bitmap: `inside` texels from the edge, the rest beyond it.
    glm::ivec2 at{width / 2, height / 2};
    if (out.x < 0) at.x = inside - w;
    if (out.x > 0) at.x = width - inside;
    if (out.y < 0) at.y = inside - h;
    if (out.y > 0) at.y = height - inside;
    text->drawText(u"M", {static_cast<float>(at.x - m.bearingX), static_cast<float>(at.y - size + m.bearingY)}, size,
                   white);
    renderFrame(black);

    int inked = 0;
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            const glm::ivec2 screen = at + glm::ivec2(column, row);
            if (screen.x < 0 || screen.x >= width || screen.y < 0 || screen.y >= height) continue;
            const float coverage = m.at(static_cast<unsigned>(column), static_cast<unsigned>(row)) / 255.0f;
            inked += coverage > 0.0f;
            const ::testing::AssertionResult near =
                colorNear(readPixelFromTop(screen.x, screen.y, height), {glm::vec3(coverage), 1.0f}, edgeTolerance);
            ASSERT_TRUE(near) << "glyph pixel (" << column << ", " << row << ")";
        }
    }
    EXPECT_GT(inked, 0) << "the part inside should have ink";
    expectNoGlError();
}

INSTANTIATE_TEST_SUITE_P(, EdgeGlyphTest,
                         ::testing::Values(EdgeCase{"Left", {-1, 0}}, EdgeCase{"Right", {1, 0}},
                                           EdgeCase{"Top", {0, -1}}, EdgeCase{"Bottom", {0, 1}},
                                           EdgeCase{"TopLeftCorner", {-1, -1}},
                                           EdgeCase{"BottomRightCorner", {1, 1}}),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

}  // namespace
