// Lines in a TextBox: evenly spaced whatever glyphs they hold, and the block placed in the
// box's height. Without a box, line feeds keep stacking lines below their tallest glyph.

#include "opengl/text/TextLayout.h"
#include "tests/textengine/EngineTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::text::FontSet;
using nuv::talmo::opengl::text::GlyphCache;
using nuv::talmo::opengl::text::TextAlign;
using nuv::talmo::opengl::text::TextBox;
using nuv::talmo::opengl::text::TextLayout;
using nuv::talmo::opengl::text::VerticalAlign;

constexpr unsigned boxPixelSize = 18;
const glm::vec2 boxPen{20.0f, 30.0f};
// Lines with and without descenders, wrapped in a narrow box and after line feeds.
const std::string mixedParagraph =
    "The quick brown fox jumps over the lazy dog; many more are here\nnone can run\n\nwe see many among us";

class BoxLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fonts.openMain(quillbeck::test::engineDejaVuSansPath)); }

    // The baselines of the placed glyphs, top down: each glyph's top plus its bearing.
    std::vector<float> baselines() const {
        std::set<float> found;
        for (const TextLayout::PlacedGlyph& placed : layout.placed()) {
            found.insert(placed.topLeft.y + static_cast<float>(placed.glyph->bearingY));
        }
        return {found.begin(), found.end()};
    }

    FontSet fonts;
    GlyphCache cache{fonts};
    TextLayout layout{cache};
};

TEST_F(BoxLayoutTest, LinesInABoxStartOneLineSpacingApart) {
    const float spacing = static_cast<float>(fonts.lineSpacing(boxPixelSize));
    const TextBox box{150.0f, TextAlign::Left};
    for (const bool shaping : {false, true}) {
        SCOPED_TRACE(shaping ? "shaped" : "unshaped");
        const glm::vec2 end = layout.layOutShaped(mixedParagraph, boxPen, boxPixelSize, shaping, &box);
        const std::vector<float> lines = baselines();
        ASSERT_GE(lines.size(), 6u) << "the paragraph wraps";
        EXPECT_EQ(lines.front(), boxPen.y + static_cast<float>(boxPixelSize)) << "the first line starts at the pen";
        // The empty line between the two line feeds takes its room too: one gap is two lines.
        int doubleGaps = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const float gap = lines[i] - lines[i - 1];
            doubleGaps += gap == 2.0f * spacing;
            EXPECT_TRUE(gap == spacing || gap == 2.0f * spacing) << "line " << i << " starts " << gap << " px below";
        }
        EXPECT_EQ(doubleGaps, 1);
        EXPECT_EQ(end.y, lines.back() - static_cast<float>(boxPixelSize)) << "the returned boxPen is on the last line";

        // Without a box the same lines stack below their tallest glyph: unevenly, since some
        // lack descenders (what the box's spacing replaces).
        layout.layOutShaped(mixedParagraph, boxPen, boxPixelSize, shaping, nullptr);
        const std::vector<float> unboxed = baselines();
        std::set<float> gaps;
        for (std::size_t i = 1; i < unboxed.size(); ++i) gaps.insert(unboxed[i] - unboxed[i - 1]);
        EXPECT_GT(gaps.size(), 1u) << "the fixture mixes lines with and without descenders";
    }
}

TEST_F(BoxLayoutTest, BlockSitsAtTheTopMiddleOrBottomOfTheBoxHeight) {
    const float spacing = static_cast<float>(fonts.lineSpacing(boxPixelSize));
    const std::string threeLines = "one\nmore\nthree";  // no descenders: lower than the spacing
    const float blockHeight = 3.0f * spacing;
    struct Case {
        const char* name;
        float height;
        VerticalAlign align;
        float offset;  // of the first line below the boxPen, exact
    };
    const Case cases[] = {
        {"top", 200.0f, VerticalAlign::Top, 0.0f},
        {"middle", 200.0f, VerticalAlign::Middle, (200.0f - blockHeight) / 2.0f},
        {"bottom", 200.0f, VerticalAlign::Bottom, 200.0f - blockHeight},
        {"middle of an odd height", 101.0f, VerticalAlign::Middle, (101.0f - blockHeight) / 2.0f},
        {"bottom of a fractional height", 99.5f, VerticalAlign::Bottom, 99.5f - blockHeight},
        {"middle of a box lower than the block", 20.0f, VerticalAlign::Middle, (20.0f - blockHeight) / 2.0f},
        {"no height: at the boxPen", 0.0f, VerticalAlign::Bottom, 0.0f},
    };
    for (const bool shaping : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shaping ? ", shaped" : ", unshaped"));
            const TextBox box{0.0f, TextAlign::Center, c.height, c.align};
            const glm::vec2 end = layout.layOutShaped(threeLines, boxPen, boxPixelSize, shaping, &box);
            const std::vector<float> lines = baselines();
            ASSERT_EQ(lines.size(), 3u);
            const float offset = lines.front() - static_cast<float>(boxPixelSize) - boxPen.y;
            EXPECT_LE(std::abs(offset - c.offset), 1.0f) << "first line " << offset << " px below the boxPen";
            EXPECT_EQ(offset, std::round(offset)) << "whole pixels keep the glyphs on whole pixels";
            EXPECT_EQ(lines.back() - lines.front(), 2.0f * spacing);
            EXPECT_EQ(end.y, lines.back() - static_cast<float>(boxPixelSize));
            // Measuring is laying out from the origin: the same offset.
            layout.layOutShaped(threeLines, glm::vec2(0.0f), boxPixelSize, shaping, &box);
            EXPECT_EQ(baselines().front() - static_cast<float>(boxPixelSize), offset);
        }
    }
}

// Top, with a height or without, places every glyph where a box without a height does.
TEST_F(BoxLayoutTest, TopPlacesTextAsABoxWithoutHeight) {
    const TextBox plain{150.0f, TextAlign::Right};
    layout.layOutShaped(mixedParagraph, boxPen, boxPixelSize, true, &plain);
    const std::vector<TextLayout::PlacedGlyph> expected = layout.placed();
    const TextBox top{150.0f, TextAlign::Right, 500.0f, VerticalAlign::Top};
    layout.layOutShaped(mixedParagraph, boxPen, boxPixelSize, true, &top);
    EXPECT_EQ(layout.placed(), expected);
}

}  // namespace
