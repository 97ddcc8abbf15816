// measureText() gives the rectangle drawText() fills, the union of its glyph quads, and the
// pen it returns, without drawing; lineSpacing() gives the font's own line height.

#include "opengl/text/Utf8Decoder.h"
#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"
#include "tests/support/PixelBox.h"

#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::object::GlyphAtlas;
using nuv::talmo::opengl::object::Text;
using nuv::talmo::opengl::object::TextBounds;
using nuv::talmo::opengl::text::Utf8Decoder;
using quillbeck::test::d2codingPath;
using quillbeck::test::dejaVuSansPath;
using quillbeck::test::readPixels;
using quillbeck::test::ReferenceFace;
using quillbeck::test::StderrCapture;
using quillbeck::test::TextTest;

constexpr unsigned measuredSize = 24;
const glm::vec2 pen{200.0f, 150.0f};

// The measured rectangle moved to `at`, in whole pixels.
PixelBox placed(const TextBounds& bounds, glm::vec2 at) {
    if (bounds.empty()) return {};
    const glm::ivec2 low(at + bounds.min);
    const glm::ivec2 high(at + bounds.max);
    return {low.x, low.y, high.x, high.y};
}

std::u16string utf16Of(const std::string& utf8) {
    Utf8Decoder decoder(utf8);
    std::u32string codePoints;
    for (char32_t code = 0; decoder.next(code);) codePoints.push_back(code);
    return quillbeck::test::toUtf16(codePoints);
}

struct MeasureCase {
    const char* name;
    std::string utf8;
    bool reachesLeftOfPen;  // a glyph's bitmap starts left of the pen
};

void PrintTo(const MeasureCase& testCase, std::ostream* out) { *out << testCase.name; }

class MeasureTest : public TextTest, public ::testing::WithParamInterface<MeasureCase> {
protected:
    void SetUp() override {
        TextTest::SetUp();
        if (HasFatalFailure()) return;
        text->loadFont(dejaVuSansPath);
        text->addFallbackFont(d2codingPath);  // Hangul
        text->setViewport(0, 0, width, height);
    }

    // The pixels of the window that are not black.
    PixelBox inkedBox() { return inkOf(readPixels(0, 0, width, height), width, height); }

    // Every texel of every atlas page at full coverage: each quad then inks all its texels.
    void fillAtlases() {
        const unsigned char full = 255;
        for (const auto& [size, pages] : text->atlases) {
            for (const GlyphAtlas& page : pages) glClearTexImage(page.texture, 0, GL_RED, GL_UNSIGNED_BYTE, &full);
        }
    }
};

TEST_P(MeasureTest, RectangleIsWhatDrawTextFills) {
    const MeasureCase& testCase = GetParam();
    const TextBounds bounds = text->measureText(testCase.utf8, measuredSize);
    const TextBounds utf16 = text->measureText(utf16Of(testCase.utf8), measuredSize);
    EXPECT_EQ(utf16.min, bounds.min);
    EXPECT_EQ(utf16.max, bounds.max);
    EXPECT_EQ(utf16.pen, bounds.pen);
    if (testCase.reachesLeftOfPen) {
        EXPECT_LT(bounds.min.x, 0.0f) << "the case should reach left of the pen";
    }

    // With the glyphs' own coverage: every inked pixel lies in the rectangle (a bitmap's edge
    // rows and columns may be blank).
    EXPECT_EQ(text->drawText(testCase.utf8, pen, measuredSize, white), pen + bounds.pen);
    renderFrame(black);
    const PixelBox inked = inkedBox();
    EXPECT_TRUE(placed(bounds, pen).contains(inked)) << "ink " << inked << " outside " << placed(bounds, pen);
    EXPECT_EQ(inked == PixelBox{}, bounds.empty());

    // With full coverage the ink is the union of the quads, exactly. Another colour makes
    // drawText() draw again rather than keep the texture's picture.
    fillAtlases();
    text->drawText(testCase.utf8, pen, measuredSize, amber);
    renderFrame(black);
    EXPECT_EQ(inkedBox(), placed(bounds, pen));
    expectNoGlError();
}

INSTANTIATE_TEST_SUITE_P(
    , MeasureTest,
    ::testing::Values(MeasureCase{"Empty", "", false},
                      MeasureCase{"SpacesOnly", "   ", false},
                      MeasureCase{"OneLine", "Quillbeck", false},
                      MeasureCase{"MultiLine", "Top\nA longer second line, with descenders\nend", false},
                      MeasureCase{"LeadingLineFeed", "\nafter a leading line feed", false},
                      MeasureCase{"TrailingLineFeedAndSpaces", "two lines  \n  ", false},
                      MeasureCase{"Hangul", "한글 텍스트\n둘째 줄", false},
                      // A combining acute reaches left of the pen; a dot below lies under the baseline.
                      MeasureCase{"NegativeBearings", "\u0301a\u0323 j", true}),
    [](const ::testing::TestParamInfo<MeasureCase>& info) { return std::string(info.param.name); });

TEST_F(TextTest, MeasuringNeedsNoTargetAndDrawsNothing) {
    text->loadFont(dejaVuSansPath);
    const TextBounds before = text->measureText("Measured\nwithout a target", measuredSize);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(text->framebuffer, 0u);

    text->setViewport(0, 0, width, height);
    const TextBounds drawn = text->measureText("Drawn", measuredSize);
    text->drawText("Drawn", pen, measuredSize, white);
    const std::vector<glm::u8vec4> picture = quillbeck::test::readTexture(text->colorTexture, width, height);
    const TextBounds after = text->measureText("Measured\nwithout a target", measuredSize);
    EXPECT_EQ(after.min, before.min);
    EXPECT_EQ(after.max, before.max);
    EXPECT_EQ(after.pen, before.pen);
    EXPECT_TRUE(quillbeck::test::readTexture(text->colorTexture, width, height) == picture);
    EXPECT_TRUE(text->cleared);
    EXPECT_EQ(text->drawText("Drawn", pen, measuredSize, white), pen + drawn.pen) << "the layout of the draw is intact";
    expectNoGlError();
}

// FreeType's size metrics height, rounded down to whole pixels.
unsigned referenceLineSpacing(const char* path, unsigned size) {
    const ReferenceFace reference(path);
    if (FT_Set_Pixel_Sizes(reference.get(), 0, size) != 0) throw std::runtime_error("reference size");
    return static_cast<unsigned>(reference.get()->size->metrics.height >> 6);
}

TEST_F(TextTest, LineSpacingIsTheMainFontsHeight) {
    // D2Coding and DejaVu Sans differ at 40 px (46 and 47): a value kept from the previous
    // font shows.
    for (const char* path : {d2codingPath, dejaVuSansPath}) {
        text->loadFont(path);
        for (const unsigned size : {12u, 24u, 40u}) {
            SCOPED_TRACE(std::string(path) + " at " + std::to_string(size));
            EXPECT_EQ(text->lineSpacing(size), referenceLineSpacing(path, size));
            EXPECT_EQ(text->lineSpacing(size), referenceLineSpacing(path, size)) << "asked again";
        }
    }
    text->addFallbackFont(d2codingPath);
    EXPECT_EQ(text->lineSpacing(40), referenceLineSpacing(dejaVuSansPath, 40)) << "fallbacks play no part";
}

TEST_F(TextTest, LineSpacingLeavesGlyphsTheirOwnSize) {
    text->loadFont(d2codingPath);
    text->loadGlyph(U'A', 24);
    text->lineSpacing(40);
    const auto& b = text->loadGlyph(U'B', 24);
    EXPECT_EQ(quillbeck::test::readAtlas(b.texture, b.x, b.y, b.width, b.height),
              ReferenceFace(d2codingPath).render(U'B', 24).coverage);
}

TEST_F(TextTest, LineSpacingReportsAsGlyphRequestsDo) {
    const struct {
        const char* name;
        const char* fontPath;  // null: no font loaded
        unsigned size;
        const char* what;  // the exception's message
        const char* line;  // on standard error
    } cases[] = {
        {"size 0", d2codingPath, 0, "Invalid pixel size 0", "Invalid pixel size 0\n"},
        {"size past the largest", d2codingPath, Text::maxPixelSize + 1, "Invalid pixel size 1025",
         "Invalid pixel size 1025\n"},
        {"no font", nullptr, 24, "Cannot set char size", "Cannot set char size\n"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Text fresh;
        if (testCase.fontPath != nullptr) fresh.loadFont(testCase.fontPath);
        StderrCapture capture;
        try {
            fresh.lineSpacing(testCase.size);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), testCase.what);
        }
        EXPECT_EQ(capture.text(), testCase.line);
    }
}

}  // namespace
