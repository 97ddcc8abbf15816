// A character the main font lacks comes from the first fallback font that has it, rasterised
// by that font into the pages of its size; one that no font has is the main font's missing
// glyph (a box in DejaVu, blank in D2Coding).

#include "tests/text/BdfFont.h"
#include "tests/text/TextTest.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::object::Glyph;
using nuv::talmo::opengl::object::Text;
using quillbeck::test::BdfFont;
using quillbeck::test::d2codingPath;
using quillbeck::test::dejaVuSansPath;
using quillbeck::test::readAtlas;
using quillbeck::test::ReferenceFace;
using quillbeck::test::ReferenceGlyph;
using quillbeck::test::StderrCapture;
using quillbeck::test::TextTest;

const char* const dejaVuSansMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

constexpr char32_t trigramForHeaven = 0x2630;      // DejaVu Sans has it; D2Coding and DejaVu Sans Mono do not
constexpr char32_t aWithDoubleGrave = 0x0200;      // both DejaVu fonts have it; D2Coding does not
constexpr char32_t privateUse = 0xE000;            // no font here has it

bool has(const char* path, char32_t code) {
    return FT_Get_Char_Index(ReferenceFace(path).get(), code) != 0;
}

// Whether `glyph` is the bitmap, metrics and all, that FreeType renders from `path`.
::testing::AssertionResult renderedBy(const Glyph& glyph, const char* path, char32_t code, unsigned size) {
    const ReferenceGlyph expected = ReferenceFace(path).render(code, size);
    if (glyph.width != expected.width || glyph.height != expected.rows || glyph.bearingX != expected.bearingX ||
        glyph.bearingY != expected.bearingY || glyph.advance != expected.advance) {
        return ::testing::AssertionFailure() << "the metrics are not those of " << path;
    }
    if (readAtlas(glyph.texture, glyph.x, glyph.y, glyph.width, glyph.height) != expected.coverage) {
        return ::testing::AssertionFailure() << "the atlas texels are not the bitmap of " << path;
    }
    return ::testing::AssertionSuccess();
}

class FallbackFontTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        if (HasFatalFailure()) return;
        // The fonts must differ where the tests need them to.
        ASSERT_FALSE(has(d2codingPath, trigramForHeaven));
        ASSERT_FALSE(has(dejaVuSansMonoPath, trigramForHeaven));
        ASSERT_TRUE(has(dejaVuSansPath, trigramForHeaven));
        ASSERT_FALSE(has(d2codingPath, aWithDoubleGrave));
        ASSERT_TRUE(has(dejaVuSansMonoPath, aWithDoubleGrave));
        ASSERT_TRUE(has(dejaVuSansPath, aWithDoubleGrave));
        for (const char* path : {d2codingPath, dejaVuSansPath, dejaVuSansMonoPath}) ASSERT_FALSE(has(path, privateUse));
        text->loadFont(d2codingPath);
    }
};

TEST_F(FallbackFontTest, CharacterOnlyInFallbackIsRasterisedByIt) {
    ASSERT_TRUE(text->addFallbackFont(dejaVuSansPath));
    const Glyph& a = text->loadGlyph(U'A', 24);
    const Glyph& trigram = text->loadGlyph(trigramForHeaven, 24);
    EXPECT_TRUE(renderedBy(a, d2codingPath, U'A', 24));
    EXPECT_TRUE(renderedBy(trigram, dejaVuSansPath, trigramForHeaven, 24));
    EXPECT_EQ(trigram.texture, a.texture) << "one page for all glyphs of a size";
    EXPECT_EQ(trigram.x, a.x + a.cellWidth);
    EXPECT_EQ(text->atlases.at(24).size(), 1u);

    // On screen it sits on the pen like any glyph.
    text->setViewport(0, 0, width, height);
    const glm::vec4 white{1.0f};
    const glm::vec4 black{0.0f, 0.0f, 0.0f, 1.0f};
    text->drawText("A\u2630", {30.0f, 40.0f}, 24, white);
    renderFrame(black);
    const ReferenceGlyph expected = ReferenceFace(dejaVuSansPath).render(trigramForHeaven, 24);
    EXPECT_TRUE(quillbeck::test::glyphOnScreen(expected, 30 + static_cast<int>(a.advance) + expected.bearingX,
                                               40 + 24 - expected.bearingY, height, white, black, 3));
    expectNoGlError();
}

// Sizes alternate between the faces: each must be set to the size of the glyph it gives,
// whatever the other one was set to last.
TEST_F(FallbackFontTest, EachFontKeepsItsOwnSize) {
    ASSERT_TRUE(text->addFallbackFont(dejaVuSansPath));
    const struct {
        char32_t code;
        unsigned size;
        const char* font;
    } requests[] = {
        {trigramForHeaven, 24, dejaVuSansPath}, {U'A', 40, d2codingPath},          {0x2631, 40, dejaVuSansPath},
        {0x2632, 24, dejaVuSansPath},           {U'B', 24, d2codingPath},          {U'C', 40, d2codingPath},
        {0x2633, 40, dejaVuSansPath},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(std::to_string(static_cast<unsigned>(request.code)) + " at " + std::to_string(request.size));
        EXPECT_TRUE(renderedBy(text->loadGlyph(request.code, request.size), request.font, request.code, request.size));
    }
}

TEST_F(FallbackFontTest, CharacterNoFontHasIsTheMainFontsMissingGlyph) {
    // DejaVu Sans Mono's missing glyph is a box; D2Coding's is blank, so a glyph 0 taken
    // from the fallback would show.
    text->loadFont(dejaVuSansMonoPath);
    ASSERT_TRUE(text->addFallbackFont(d2codingPath));
    const Glyph& box = text->loadGlyph(privateUse, 24);
    EXPECT_GT(box.width, 0u);
    // FreeType gives glyph 0, the missing glyph, for a character the font lacks.
    EXPECT_TRUE(renderedBy(box, dejaVuSansMonoPath, privateUse, 24));
}

TEST_F(FallbackFontTest, FirstFallbackThatHasTheCharacterGivesIt) {
    ASSERT_NE(ReferenceFace(dejaVuSansMonoPath).render(aWithDoubleGrave, 24).coverage,
              ReferenceFace(dejaVuSansPath).render(aWithDoubleGrave, 24).coverage)
        << "the two fallbacks must draw the character differently";
    ASSERT_TRUE(text->addFallbackFont(dejaVuSansMonoPath));
    ASSERT_TRUE(text->addFallbackFont(dejaVuSansPath));
    EXPECT_TRUE(renderedBy(text->loadGlyph(aWithDoubleGrave, 24), dejaVuSansMonoPath, aWithDoubleGrave, 24));
    EXPECT_TRUE(renderedBy(text->loadGlyph(trigramForHeaven, 24), dejaVuSansPath, trigramForHeaven, 24))
        << "the first fallback lacks it";

    Text reversed;
    reversed.loadFont(d2codingPath);
    ASSERT_TRUE(reversed.addFallbackFont(dejaVuSansPath));
    ASSERT_TRUE(reversed.addFallbackFont(dejaVuSansMonoPath));
    EXPECT_TRUE(renderedBy(reversed.loadGlyph(aWithDoubleGrave, 24), dejaVuSansPath, aWithDoubleGrave, 24));
}

TEST_F(FallbackFontTest, AddingAFallbackReplacesMissingGlyphsAlreadyCached) {
    EXPECT_TRUE(renderedBy(text->loadGlyph(trigramForHeaven, 24), d2codingPath, trigramForHeaven, 24));
    ASSERT_TRUE(text->addFallbackFont(dejaVuSansPath));
    EXPECT_TRUE(text->glyphs.empty());
    EXPECT_TRUE(text->atlases.empty());
    EXPECT_TRUE(renderedBy(text->loadGlyph(trigramForHeaven, 24), dejaVuSansPath, trigramForHeaven, 24));
}

TEST_F(FallbackFontTest, LoadFontKeepsFallbacks) {
    ASSERT_TRUE(text->addFallbackFont(dejaVuSansPath));
    text->loadGlyph(trigramForHeaven, 24);
    text->loadFont(dejaVuSansMonoPath);
    EXPECT_TRUE(text->glyphs.empty());
    EXPECT_TRUE(renderedBy(text->loadGlyph(U'A', 24), dejaVuSansMonoPath, U'A', 24));
    EXPECT_TRUE(renderedBy(text->loadGlyph(trigramForHeaven, 24), dejaVuSansPath, trigramForHeaven, 24));
}

TEST_F(FallbackFontTest, FallbacksDoNotStandInForAMissingMainFont) {
    ASSERT_TRUE(text->addFallbackFont(dejaVuSansPath));
    StderrCapture capture;
    text->loadFont("/nonexistent/font.ttf");
    EXPECT_THROW(text->loadGlyph(U'A', 24), std::runtime_error);
    EXPECT_EQ(capture.text(), "Cannot open font \"/nonexistent/font.ttf\": no such file\nCannot set char size\n");
}

TEST_F(FallbackFontTest, FontThatCannotServeIsNotAdded) {
    const BdfFont koi8("koi8", 1, {{U'A', 9, 3}}, "KOI8", "R");
    const Glyph& cached = text->loadGlyph(U'A', 24);
    const struct {
        const char* name;
        std::string path;
        const char* reason;  // after the fixed message
    } cases[] = {
        {"missing file", "/nonexistent/font.ttf", ": no such file"},
        {"not a font", QUILLBECK_SOURCE_DIR "/CMakeLists.txt", ": not a font (unknown file format)"},
        {"no Unicode map", koi8.path().string(), ": no Unicode character map"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StderrCapture capture;
        EXPECT_FALSE(text->addFallbackFont(testCase.path));
        EXPECT_EQ(capture.text(), "Cannot open font \"" + testCase.path + "\"" + testCase.reason + "\n");
    }
    // A font that is added empties the caches; these changed nothing, so the glyph cached
    // before is still there.
    ASSERT_EQ(text->glyphs.count(24), 1u);
    EXPECT_EQ(&text->glyphs.at(24).at(U'A'), &cached);
}

}  // namespace
