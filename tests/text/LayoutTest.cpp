/*
 * Checks the pen that drawText() returns, and the mesh it leaves, against values rebuilt from the
 * glyphs' own metrics. Each case gives UTF-16 input and its expected lines as code points. The
 * helpers load the same glyphs at the same size through loadGlyph(), sum the line heights that
 * line feeds add and count the glyphs that need quads. The tests below that are not parameterised
 * cover surrogate caching, drawing before a viewport exists, and a draw that throws partway.
 */
#include "tests/text/TextTest.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quillbeck::test::dejaVuSansPath;
using quillbeck::test::TextTest;

// The helpers and drawText() must use this same size, or the helpers would read metrics from a
// different cache entry.
constexpr unsigned pixelSize = 24;
const glm::vec2 startPen{10.0f, 20.0f};

// The expected outcome in code points: the lines ended by a line feed and the last line.
struct LayoutCase {
    const char* name;
    std::u16string text;
    // Each line here ends in a line feed and moves the pen down by its lineHeight(). An empty line
    // adds 0, because the maximum starts at 0.
    std::vector<std::u32string> finishedLines;
    std::u32string lastLine;
};

void PrintTo(const LayoutCase& testCase, std::ostream* out) { *out << testCase.name; }

class LayoutTest : public TextTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override {
        TextTest::SetUp();
        // Skips the font setup when the base fixture has already failed fatally.
        if (HasFatalFailure()) return;
        text->loadFont(dejaVuSansPath);
        text->setViewport(0, 0, width, height);
    }

    // The tallest extent below the pen of the line's glyphs, plus one.
    float lineHeight(const std::u32string& line) {
        int tallest = 0;
        for (char32_t code : line) {
            const auto& glyph = text->loadGlyph(code, pixelSize);
            // For example, a glyph with bearingY 17 and height 22 at size 24 gives 24 - 17 + 22 +
            // 1 = 30.
            tallest = std::max(tallest, static_cast<int>(pixelSize) - glyph.bearingY + static_cast<int>(glyph.height) + 1);
        }
        return static_cast<float>(tallest);
    }

    // Glyphs of the line that have pixels.
    std::size_t inked(const std::u32string& line) {
        // Glyphs with zero width or zero height, such as a space, get no quad, so they are not
        // counted.
        return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [this](char32_t code) {
            const auto& glyph = text->loadGlyph(code, pixelSize);
            return glyph.width != 0 && glyph.height != 0;
        }));
    }

    float advance(const std::u32string& line) {
        unsigned sum = 0;
        // The pen is compared exactly, so the sum is kept in whole pixels and converted to float
        // only once.
        for (char32_t code : line) sum += text->loadGlyph(code, pixelSize).advance;
        return static_cast<float>(sum);
    }
};

TEST_P(LayoutTest, ReturnsPenAfterLastCharacter) {
    const LayoutCase& testCase = GetParam();
    const glm::vec2 pen = text->drawText(testCase.text, startPen, pixelSize, {1.0f, 1.0f, 1.0f, 1.0f});

    float down = 0.0f;
    // Only the last line sets pen.x, because each line feed sends the pen back to startPen.x.
    // Quads, however, come from every line.
    std::size_t quadCount = inked(testCase.lastLine);
    for (const std::u32string& line : testCase.finishedLines) {
        down += lineHeight(line);
        quadCount += inked(line);
    }
    EXPECT_EQ(pen.x, startPen.x + advance(testCase.lastLine));
    EXPECT_EQ(pen.y, startPen.y + down);
    // Each quad is two triangles, which is six indices.
    EXPECT_EQ(text->textMesh.getIndexCount(), quadCount * 6) << "one quad per glyph with pixels";
    EXPECT_TRUE(text->textMesh.getVertices().empty()) << "no CPU-side copy is kept";
    EXPECT_TRUE(text->cleared);
    expectNoGlError();
}

INSTANTIATE_TEST_SUITE_P(
    , LayoutTest,
    ::testing::Values(LayoutCase{"Empty", u"", {}, U""},
                      LayoutCase{"TwoLetters", u"AB", {}, U"AB"},
                      LayoutCase{"SpacesMoveThePenOnly", u" A  B ", {}, U" A  B "},
                      LayoutCase{"LineFeed", u"A\nB", {U"A"}, U"B"},
                      LayoutCase{"LineHeightIsTallestOfLine", u"Ag\u0323\nB", {U"Ag\u0323"}, U"B"},
                      LayoutCase{"LeadingLineFeeds", u"\n\nA", {U"", U""}, U"A"},
                      LayoutCase{"EmptyLineAddsNothing", u"A\n\nB", {U"A", U""}, U"B"},
                      LayoutCase{"CarriageReturnAndTab", u"\tA\r\tB\r", {}, U"AB"},
                      LayoutCase{"CarriageReturnLineFeed", u"A\r\nB", {U"A"}, U"B"},
                      LayoutCase{"SurrogatePair", u"x\U0001F600y", {}, U"x\U0001F600y"},
                      LayoutCase{"UnpairedSurrogates", u"\xD83Dx\xDE00", {}, U"\xD83Dx\xDE00"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(TextTest, SurrogatePairIsCachedByCodePoint) {
    text->loadFont(dejaVuSansPath);
    text->drawText(u"\U0001F600", startPen, pixelSize, {1.0f, 1.0f, 1.0f, 1.0f});
    const auto& glyphs = text->glyphs.at(pixelSize);
    ASSERT_EQ(glyphs.size(), 1u);
    // The key is the decoded code point, not either of the two UTF-16 units.
    EXPECT_EQ(glyphs.begin()->first, U'\U0001F600');
    EXPECT_GT(glyphs.begin()->second.width, 0u);
}

TEST_F(TextTest, DrawBeforeViewportLaysOutOnly) {
    text->loadFont(dejaVuSansPath);
    const glm::vec2 pen = text->drawText(u"AB", startPen, pixelSize, {1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(pen.x, startPen.x + text->loadGlyph(U'A', pixelSize).advance + text->loadGlyph(U'B', pixelSize).advance);
    EXPECT_EQ(pen.y, startPen.y);
    // Without setViewport() no framebuffer is made and the default one stays bound. render() is
    // still called to check that it raises no GL error.
    EXPECT_EQ(text->framebuffer, 0u);
    EXPECT_FALSE(text->cleared);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    text->render();
    expectNoGlError();
}

TEST_F(TextTest, FailedDrawLeavesNoQuadsBehind) {
    text->loadFont(quillbeck::test::d2codingPath);
    text->setViewport(0, 0, width, height);
    quillbeck::test::StderrCapture capture;
    // The full stop fits in an atlas page at this size, the box-drawing bar is taller than one.
    EXPECT_THROW(text->drawText(u".\u2502", startPen, nuv::talmo::opengl::object::Text::maxPixelSize,
                                {1.0f, 1.0f, 1.0f, 1.0f}),
                 std::runtime_error);
    // The character is given as a decimal code point: 9474 is U+2502.
    EXPECT_EQ(capture.text(), "Glyph of char '9474' at size 1024 does not fit in a 1024 x 1024 atlas\n");
    // Exactly one quad after this draw shows that the full stop's quad from the failed draw was
    // dropped.
    text->drawText(u"C", startPen, pixelSize, {1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(text->textMesh.getVertexCount(), 4u);
    EXPECT_EQ(text->textMesh.getIndexCount(), 6u);
}

}  // namespace
