// Laying strings out without GL: pen movement, line feeds, what is skipped, the rectangle a
// string fills, and quads grouped by page and clipped to a target.

#include "opengl/text/TextLayout.h"
#include "tests/textengine/EngineTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nuv::talmo::opengl::text::FontSet;
using nuv::talmo::opengl::text::Glyph;
using nuv::talmo::opengl::text::GlyphCache;
using nuv::talmo::opengl::text::TextBounds;
using nuv::talmo::opengl::text::TextLayout;
using quillbeck::test::engineD2codingPath;

constexpr unsigned pixelSize = 24;
const glm::vec2 start{30.0f, 40.0f};

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fonts.openMain(engineD2codingPath)); }

    const Glyph& glyph(char32_t code) { return cache.load(code, pixelSize); }
    // pixelSize - bearingY + height + 1: how far a line feed moves below a line of `code`.
    float lineHeight(char32_t code) {
        const Glyph& g = glyph(code);
        return static_cast<float>(static_cast<int>(pixelSize) - g.bearingY + static_cast<int>(g.height) + 1);
    }

    FontSet fonts;
    GlyphCache cache{fonts};
    TextLayout layout{cache};
};


TEST_F(TextLayoutTest, PenMovesByAdvancesAndLineHeights) {
    const float a = static_cast<float>(glyph(U'A').advance);
    const float b = static_cast<float>(glyph(U'B').advance);
    const float lineOfA = lineHeight(U'A');
    struct Case {
        const char* name;
        std::u16string text;
        glm::vec2 end;
    };
    const Case cases[] = {
        {"Empty", u"", start},
        {"AB", u"AB", start + glm::vec2(a + b, 0.0f)},
        {"CarriageReturnAndTabLeaveNoTrace", u"\rA\tB\r", start + glm::vec2(a + b, 0.0f)},
        {"LineFeedReturnsToStartX", u"A\nB", {start.x + b, start.y + lineOfA}},
        // A line without glyphs is 0 tall: only the line of 'A' moves the pen down.
        {"TwoLineFeedsMoveByThePreviousLineOnly", u"A\n\nB", {start.x + b, start.y + lineOfA}},
        {"LeadingLineFeedDoesNotMove", u"\nAB", start + glm::vec2(a + b, 0.0f)},
        // A space has no quad but an advance.
        {"SpaceMovesThePen", u"A B", start + glm::vec2(a + b + static_cast<float>(glyph(U' ').advance), 0.0f)},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(layout.layOut(testCase.text, start, pixelSize), testCase.end) << testCase.name;
        std::string utf8;
        for (char16_t unit : testCase.text) utf8.push_back(static_cast<char>(unit));
        EXPECT_EQ(layout.layOut(utf8, start, pixelSize), testCase.end) << testCase.name << " in UTF-8";
    }
}

TEST_F(TextLayoutTest, LineHeightIsTheTallestGlyphOfTheLine) {
    // 'g' reaches below the baseline, so its line is taller than one of 'a' alone.
    ASSERT_GT(lineHeight(U'g'), lineHeight(U'a'));
    EXPECT_EQ(layout.layOut(std::u16string_view(u"ag\nx"), start, pixelSize).y, start.y + lineHeight(U'g'));
    EXPECT_EQ(layout.layOut(std::u16string_view(u"a\nx"), start, pixelSize).y, start.y + lineHeight(U'a'));
}

TEST_F(TextLayoutTest, PlacedGlyphsSitOnTheBaselineAndBoundsHoldThem) {
    const glm::vec2 end = layout.layOut(std::u16string_view(u"A g"), start, pixelSize);
    ASSERT_EQ(layout.placed().size(), 2u) << "the space has no quad";
    const Glyph& a = glyph(U'A');
    const Glyph& g = glyph(U'g');
    EXPECT_EQ(layout.placed()[0].glyph, &a);
    EXPECT_EQ(layout.placed()[0].topLeft,
              start + glm::vec2(a.bearingX, static_cast<float>(pixelSize) - static_cast<float>(a.bearingY)));
    const TextBounds bounds = layout.bounds(end);
    EXPECT_EQ(bounds.pen, end);
    EXPECT_EQ(bounds.min.x, start.x + static_cast<float>(a.bearingX));
    EXPECT_EQ(bounds.max.y, layout.placed()[1].topLeft.y + static_cast<float>(g.height)) << "'g' reaches lowest";

    layout.layOut(std::u16string_view(u" \n\t"), start, pixelSize);
    const TextBounds none = layout.bounds(start);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.min, glm::vec2(0.0f));
    EXPECT_EQ(none.max, glm::vec2(0.0f));
}

TEST_F(TextLayoutTest, QuadsAreGroupedByPageAndClippedToTheTarget) {
    // Two pages of one size: 'B' goes to page 1 once page 0 is full.
    const Glyph& a = glyph(U'A');
    for (char32_t code = 0xAC00; cache.pages().at(pixelSize).size() < 2; ++code) cache.load(code, pixelSize);
    const Glyph& b = glyph(U'B');
    ASSERT_NE(a.texture, b.texture);

    layout.layOut(std::u16string_view(u"ABAB"), glm::vec2(0.0f), pixelSize);
    const nuv::talmo::opengl::text::TexelRect covered = layout.arrangeQuads(1000, 1000);
    ASSERT_EQ(layout.pages().size(), 2u);
    EXPECT_EQ(layout.pages()[0].page, a.texture) << "pages in the order they first appear";
    EXPECT_EQ(layout.pages()[0].firstIndex, 0u);
    EXPECT_EQ(layout.pages()[0].indexCount, 12u);
    EXPECT_EQ(layout.pages()[1].firstIndex, 12u);
    ASSERT_EQ(layout.quads().size(), 4u);
    EXPECT_EQ(layout.quads()[0], layout.placed()[0]);
    EXPECT_EQ(layout.quads()[1], layout.placed()[2]) << "text order within a page";
    EXPECT_EQ(layout.quads()[2], layout.placed()[1]);
    EXPECT_EQ(covered.left, static_cast<int>(layout.placed()[0].topLeft.x));

    // A target that ends inside the first 'B' keeps the quads that reach into it, and the
    // covered texels end at its edge.
    const int width = static_cast<int>(layout.placed()[1].topLeft.x) + 2;
    const auto clipped = layout.arrangeQuads(width, 1000);
    EXPECT_EQ(layout.quads().size(), 2u);
    EXPECT_EQ(clipped.right, width);
    EXPECT_TRUE(layout.arrangeQuads(0, 0).empty());
    EXPECT_TRUE(layout.quads().empty());
    EXPECT_TRUE(layout.pages().empty());
}

}  // namespace
