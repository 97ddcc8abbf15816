/*
 * Checks that bitmap fonts reach the Text atlas exactly as FreeType renders them. Generated BDF
 * fonts are tried at 1, 2, 4 and 8 bits per pixel, and Terminus at each of its strikes.
 * matchesFreeType does the checking: it renders a glyph through ReferenceFace, loads it through
 * Text, then compares the glyph's size, its cell width and each atlas texel read back with
 * readAtlas. Further tests draw 1-bit glyphs on screen, where coverage must be exact. Another
 * loads a font FreeType opens but cannot map from Unicode, and expects a logged failure and empty
 * caches.
 */
#include "tests/text/BdfFont.h"
#include "tests/text/TextTest.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::object::Glyph;
using quillbeck::test::BdfFont;
using quillbeck::test::readAtlas;
using quillbeck::test::ReferenceFace;
using quillbeck::test::ReferenceGlyph;
using quillbeck::test::StderrCapture;
using quillbeck::test::terminusPath;
using quillbeck::test::TextTest;

// Widths on both sides of a byte boundary: at 1 bit per pixel, 9 and 13 pixels take two
// bytes per row, so FreeType's pitch is not the width.
const std::vector<BdfFont::Glyph> glyphsOfManyWidths{
    {U'A', 1, 14}, {U'B', 8, 12}, {U'C', 9, 14}, {U'D', 13, 10}, {U'E', 16, 3}, {U'F', 3, 1}};

// Loads `code` and checks its record and every texel of its atlas cell against FreeType's
// bitmap of the same glyph.
::testing::AssertionResult matchesFreeType(nuv::talmo::opengl::object::Text& text, const ReferenceFace& reference,
                                           char32_t code, unsigned pixelSize) {
    const ReferenceGlyph expected = reference.render(code, pixelSize);
    const Glyph& glyph = text.loadGlyph(code, pixelSize);
    // The atlas cell must be one texel wider than the glyph: a 9-wide glyph needs a 10-wide cell.
    if (glyph.width != expected.width || glyph.height != expected.rows || glyph.cellWidth != expected.width + 1) {
        return ::testing::AssertionFailure() << "glyph " << glyph.width << " x " << glyph.height << " in a cell "
                                             << glyph.cellWidth << " wide; FreeType's is " << expected.width << " x "
                                             << expected.rows;
    }
    // The comparison is of whole vectors, so the atlas must hold one byte of coverage per texel,
    // in the same order as FreeType's coverage.
    if (readAtlas(glyph.texture, glyph.x, glyph.y, glyph.width, glyph.height) != expected.coverage) {
        return ::testing::AssertionFailure() << "atlas texels differ from FreeType's bitmap";
    }
    return ::testing::AssertionSuccess();
}

// `name` serves as both the generated font's name and the suffix of the test name.
struct BitDepthCase {
    const char* name;
    unsigned bitsPerPixel;
    unsigned char pixelMode;  // what FreeType makes of it
};

// Lets googletest print a case by its name in failure messages.
void PrintTo(const BitDepthCase& testCase, std::ostream* out) { *out << testCase.name; }

class BitDepthTest : public TextTest, public ::testing::WithParamInterface<BitDepthCase> {};

TEST_P(BitDepthTest, AtlasHoldsFreeTypeCoverageOneBytePerTexel) {
    // The font file exists only for this test body, and both Text and the reference face open it
    // from there.
    const BdfFont font(GetParam().name, GetParam().bitsPerPixel, glyphsOfManyWidths);
    text->loadFont(font.path());
    const ReferenceFace reference(font.path().c_str());
    const Glyph* previous = nullptr;
    bool paddedPitch = false;
    for (const BdfFont::Glyph& made : glyphsOfManyWidths) {
        // Every code in glyphsOfManyWidths is an ASCII letter, so the narrowing cast prints it
        // readably.
        SCOPED_TRACE(static_cast<char>(made.code));
        const ReferenceGlyph expected = reference.render(made.code, BdfFont::pixelSize);
        ASSERT_EQ(expected.pixelMode, GetParam().pixelMode);
        ASSERT_EQ(expected.width, made.width);
        // Records whether any row needed padding. At 2 bits, width 1 packs into 1 byte, the same
        // as the width, but width 8 takes 2 bytes.
        paddedPitch = paddedPitch || expected.pitch != static_cast<int>(expected.width);

        EXPECT_TRUE(matchesFreeType(*text, reference, made.code, BdfFont::pixelSize));
        // Glyphs loaded one after another must sit side by side: x grows by the previous
        // cellWidth, so B sits 2 texels after A. Keeping `previous` across loads relies on the
        // returned references staying valid.
        const Glyph& glyph = text->loadGlyph(made.code, BdfFont::pixelSize);
        if (previous != nullptr) {
            EXPECT_EQ(glyph.x, previous->x + previous->cellWidth) << "one cell apart";
        }
        previous = &glyph;
    }
    // 8-bit rows are as long as the width; every smaller depth must have padded some.
    EXPECT_EQ(paddedPitch, GetParam().bitsPerPixel < 8);
    expectNoGlError();
}

// The empty prefix and the name lambda make the test names end in Mono, Grey2, Grey4 or Grey8.
INSTANTIATE_TEST_SUITE_P(, BitDepthTest,
                         ::testing::Values(BitDepthCase{"Mono", 1, FT_PIXEL_MODE_MONO},
                                           BitDepthCase{"Grey2", 2, FT_PIXEL_MODE_GRAY2},
                                           BitDepthCase{"Grey4", 4, FT_PIXEL_MODE_GRAY4},
                                           BitDepthCase{"Grey8", 8, FT_PIXEL_MODE_GRAY}),
                         [](const ::testing::TestParamInfo<BitDepthCase>& info) {
                             return std::string(info.param.name);
                         });

using BitmapFontTest = TextTest;

TEST_F(BitmapFontTest, TerminusStrikesMatchFreeTypeTexelForTexel) {
    ASSERT_TRUE(std::filesystem::exists(terminusPath)) << terminusPath << " is missing: install fonts-terminus-otb";
    text->loadFont(terminusPath);
    const ReferenceFace reference(terminusPath);
    const FT_Face face = reference.get();
    ASSERT_GT(face->num_fixed_sizes, 0);
    // The four non-ASCII codes are followed by printable ASCII from '!' (0x21) to '~' (0x7E).
    std::u32string codes = U"\u0416\u044F\u2588\u2592";  // Cyrillic, a full block, a shade
    for (char32_t code = 0x21; code < 0x7F; ++code) codes += code;
    for (int strike = 0; strike < face->num_fixed_sizes; ++strike) {
        // Each strike's height is the pixel size asked for, so every strike is served without
        // scaling.
        const unsigned size = static_cast<unsigned>(face->available_sizes[strike].height);
        SCOPED_TRACE("size " + std::to_string(size));
        // Only 1-bit strikes are expected, so the padded-pitch path is exercised at every size.
        ASSERT_EQ(reference.render(U'W', size).pixelMode, FT_PIXEL_MODE_MONO);
        for (char32_t code : codes) {
            EXPECT_TRUE(matchesFreeType(*text, reference, code, size)) << "char " << static_cast<unsigned>(code);
        }
    }
    expectNoGlError();
}

TEST_F(BitmapFontTest, MonoGlyphsShowWithFullCoverage) {
    text->loadFont(terminusPath);
    text->setViewport(0, 0, width, height);
    const ReferenceFace reference(terminusPath);
    const glm::vec4 black{0.0f, 0.0f, 0.0f, 1.0f};
    const glm::vec4 white{1.0f, 1.0f, 1.0f, 1.0f};
    constexpr unsigned size = 24;  // 12 pixels wide: two bytes per 1-bit row
    text->drawText(u"Mw", {30.0f, 40.0f}, size, white);
    renderFrame(black);
    const ReferenceGlyph m = reference.render(U'M', size);
    const ReferenceGlyph w = reference.render(U'w', size);
    // Guards the premise of the test, that M's rows are padded.
    ASSERT_NE(m.pitch, static_cast<int>(m.width));
    // Only 0 and 255 coverage: the picture is exact.
    constexpr int tolerance = 0;
    // The pen's y is the top of the line, with the baseline `size` below it. For example, a
    // bearingY of 15 at size 24 puts the glyph's top row at 40 + 24 - 15 = 49. W starts one M
    // advance further right.
    EXPECT_TRUE(quillbeck::test::glyphOnScreen(m, 30 + m.bearingX, 40 + static_cast<int>(size) - m.bearingY, height,
                                               white, black, tolerance));
    EXPECT_TRUE(quillbeck::test::glyphOnScreen(w, 30 + static_cast<int>(m.advance) + w.bearingX,
                                               40 + static_cast<int>(size) - w.bearingY, height, white, black,
                                               tolerance));
    expectNoGlError();
}

TEST_F(BitmapFontTest, FontWithoutUnicodeMapIsClosed) {
    const std::vector<BdfFont::Glyph> glyphs{{U'A', 9, 3}};
    const BdfFont koi8("koi8", 1, glyphs, "KOI8", "R");
    {
        // The fixture itself: FreeType opens the face but has no Unicode map for it.
        const BdfFont unicode("unicode", 1, glyphs);
        FT_Library library = nullptr;
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        FT_Face face = nullptr;
        EXPECT_EQ(FT_New_Face(library, koi8.path().c_str(), 0, &face), 0);
        EXPECT_NE(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
        FT_Done_Face(face);
        EXPECT_EQ(FT_New_Face(library, unicode.path().c_str(), 0, &face), 0);
        EXPECT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0) << "the same font with a Unicode registry";
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    // Captures stderr from here on, so only what loadFont and loadGlyph print is compared.
    StderrCapture capture;
    text->loadFont(koi8.path());
    // loadFont does not throw; the failure shows up only when a glyph is loaded.
    try {
        text->loadGlyph(U'A', BdfFont::pixelSize);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot set char size");
    }
    // Both the failed open and the failed size setting are logged, in that order.
    EXPECT_EQ(capture.text(), "Cannot open font \"" + koi8.path().string() +
                                  "\": no Unicode character map\nCannot set char size\n");
    // A failed load must leave no glyph record and no atlas behind.
    EXPECT_TRUE(text->glyphs.empty());
    EXPECT_TRUE(text->atlases.empty());
}

}  // namespace
