// Layout of shaped and wrapped text against HarfBuzz's own command-line shaper.

#include "opengl/text/ShapedLayout.h"
#include "tests/support/HbShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::text::LaidLine;
using nuv::talmo::opengl::text::PositionedGlyph;
using nuv::talmo::opengl::text::ShapedLayout;
using nuv::talmo::opengl::text::TextAlign;
using nuv::talmo::opengl::text::TextBox;
using quillbeck::test::HbGlyph;
using quillbeck::test::hbShape;

const std::string dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string d2coding = "/usr/share/fonts/truetype/naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc";
const std::string terminus = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";

// Well-formed UTF-8 only: the test's own literals.
std::u32string decode(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(code);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

class ShapedLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType did not start");
    }
    void TearDown() override {
        layout.forgetAll();
        for (FT_Face face : faces) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    void open(const std::string& path) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0) throw std::runtime_error("cannot open " + path);
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        faces.push_back(face);
    }
    bool layOut(const std::string& utf8, unsigned pixelSize, TextBox box = {}, bool shaping = true) {
        return layout.layOut(decode(utf8), faces, pixelSize, shaping, box);
    }
    std::vector<PositionedGlyph> lineGlyphs(const LaidLine& line) const {
        const auto first = layout.glyphs().begin() + line.firstGlyph;
        return {first, first + line.glyphCount};
    }

    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
    ShapedLayout layout;
};

struct ShapingCase {
    const char* name;
    std::string text;
    unsigned pixelSize;
};

// Every glyph HarfBuzz gives, in its order, within 1 px of where HarfBuzz puts it, and the
// line as wide as HarfBuzz's advances add up to: kerning, ligatures, Arabic joining and
// right-to-left order come out as the font and HarfBuzz mean them, and no error adds up.
TEST_F(ShapedLayoutTest, GlyphsLieWhereHarfBuzzPutsThem) {
    const ShapingCase cases[] = {
        {"kerned pair", "AV", 48},
        {"kerned words", "Tr Ty Tw Te To", 24},
        {"ligature and kerning", "fi office AWAY", 32},
        {"forty characters at 48 px", "The quick brown fox jumps over lazy dogs", 48},
        {"Arabic, joined, right to left", "سلام عليكم", 48},
        {"Hebrew, right to left", "שלום עולם", 48},
        {"Hebrew with points", "שָׁלוֹם", 40},
    };
    open(dejaVuSans);
    for (const ShapingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<HbGlyph> reference = hbShape(dejaVuSans, c.pixelSize, c.text);
        ASSERT_TRUE(layOut(c.text, c.pixelSize));
        ASSERT_EQ(layout.lines().size(), 1u);
        const std::vector<PositionedGlyph> glyphs = lineGlyphs(layout.lines()[0]);
        ASSERT_EQ(glyphs.size(), reference.size());
        double pen = 0.0;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_EQ(glyphs[i].index, reference[i].index) << "glyph " << i;
            EXPECT_NEAR(glyphs[i].x, (pen + reference[i].offsetX) / 64.0, 1.0) << "glyph " << i;
            EXPECT_NEAR(glyphs[i].y, reference[i].offsetY / 64.0, 1.0) << "glyph " << i;
            pen += reference[i].advance;
        }
        EXPECT_NEAR(layout.lines()[0].right / 64.0, pen / 64.0, 1.0);
    }
}

// The widths the issue measured with HarfBuzz: 63 px for "AV" at 48 px (66 unkerned), 157.6
// px for "Tr Ty Tw Te To" at 24 px (181 unkerned).
TEST_F(ShapedLayoutTest, KerningNarrowsWhatWholePixelAdvancesWiden) {
    open(dejaVuSans);
    ASSERT_TRUE(layOut("AV", 48));
    EXPECT_NEAR(layout.lines()[0].right / 64.0, 62.6, 1.0);
    ASSERT_TRUE(layOut("AV", 48, {}, false));
    EXPECT_EQ(layout.lines()[0].right / 64, 66);
    ASSERT_TRUE(layOut("Tr Ty Tw Te To", 24));
    EXPECT_NEAR(layout.lines()[0].right / 64.0, 157.6, 1.0);
}

// Mixed directions in one left-to-right paragraph: the Hebrew word reads right to left
// between the Latin ones, which keep their places.
TEST_F(ShapedLayoutTest, RightToLeftWordSitsReversedAmongLeftToRightOnes) {
    open(dejaVuSans);
    ASSERT_TRUE(layOut("ab שלום cd", 24));
    const std::vector<PositionedGlyph> glyphs = lineGlyphs(layout.lines()[0]);
    const FT_Face face = faces[0];
    std::vector<FT_UInt> visual;
    for (const PositionedGlyph& glyph : glyphs) visual.push_back(glyph.index);
    const std::u32string expected = U"ab םולש cd";
    ASSERT_EQ(visual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(visual[i], FT_Get_Char_Index(face, expected[i])) << "position " << i;
        if (i > 0) {
            EXPECT_GT(glyphs[i].x, glyphs[i - 1].x) << "position " << i;
        }
    }
}

// A run takes the first face that has all its characters; a character no face before a
// fallback has comes from that fallback, and the main face keeps the rest.
TEST_F(ShapedLayoutTest, RunsTakeTheFirstFaceThatHasTheirCharacters) {
    open(dejaVuSans);
    open(d2coding);
    ASSERT_TRUE(layOut("A한글B", 24));
    const std::vector<PositionedGlyph> glyphs = lineGlyphs(layout.lines()[0]);
    ASSERT_EQ(glyphs.size(), 4u);
    const std::vector<std::uint32_t> expectedFaces{0, 1, 1, 0};
    for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(glyphs[i].face, expectedFaces[i]) << "glyph " << i;
    EXPECT_EQ(glyphs[1].index, FT_Get_Char_Index(faces[1], U'한'));
}

struct WrapCase {
    const char* name;
    std::string text;
    float maxWidth;
    TextAlign align;
};

// Greedy lines, none wider than the box but for a piece that cannot break, each aligned
// exactly: pens start at 0 (left), end at the box's width (right) or leave equal room on
// both sides (centre); the spaces a line ends with are not placed and do not count.
TEST_F(ShapedLayoutTest, LinesFillGreedilyAndAlignInTheBox) {
    const WrapCase cases[] = {
        {"left", "The quick brown fox jumps over the lazy dog", 200.0f, TextAlign::Left},
        {"right", "The quick brown fox jumps over the lazy dog", 200.0f, TextAlign::Right},
        {"centre", "The quick brown fox jumps over the lazy dog", 200.0f, TextAlign::Center},
        {"trailing spaces", "lorem ipsum     dolor sit     amet", 150.0f, TextAlign::Right},
        {"right to left", "שלום עולם ומלואו שלום", 150.0f, TextAlign::Right},
        {"narrower than a word", "a supercalifragilistic b", 60.0f, TextAlign::Center},
    };
    open(dejaVuSans);
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(layOut(c.text, 24, {c.maxWidth, c.align}));
        const std::int32_t box = static_cast<std::int32_t>(c.maxWidth * 64.0f);
        const FT_UInt space = FT_Get_Char_Index(faces[0], U' ');
        ASSERT_GT(layout.lines().size(), 1u);
        for (std::size_t i = 0; i < layout.lines().size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i));
            const LaidLine& line = layout.lines()[i];
            const std::int32_t width = line.right - line.left;
            ASSERT_GT(line.glyphCount, 0u);
            const std::vector<PositionedGlyph> glyphs = lineGlyphs(line);
            EXPECT_NE(glyphs.back().index, space) << "a line ends with its last word";
            const bool oneWord = std::none_of(glyphs.begin(), glyphs.end(),
                                              [&](const PositionedGlyph& glyph) { return glyph.index == space; });
            // Only a word that cannot break may stick out of the box, and then starts at its left edge.
            EXPECT_TRUE(width <= box || (oneWord && line.left == 0)) << width << " > " << box;
            const std::int32_t room = std::max(box - width, 0);
            const std::int32_t expectedLeft = c.align == TextAlign::Left    ? 0
                                              : c.align == TextAlign::Right ? room
                                                                            : room / 2;
            EXPECT_EQ(line.left, expectedLeft);
        }
    }
}

// Each line is as long as greedy filling makes it: the first word of the next line would
// not have fitted after it.
TEST_F(ShapedLayoutTest, EachLineTakesEveryWordThatFits) {
    open(dejaVuSans);
    const std::string words[] = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"};
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    ASSERT_TRUE(layOut(text, 24, {180.0f, TextAlign::Left}));
    const auto widthOf = [&](const std::string& piece) {
        ShapedLayout alone;
        alone.layOut(decode(piece), faces, 24, true, {});
        const std::int32_t width = alone.lines()[0].right;
        alone.forgetAll();
        return width;
    };
    std::size_t word = 0;
    for (const LaidLine& line : layout.lines()) {
        std::string held = words[word++];
        while (word < std::size(words) && widthOf(held + " " + words[word]) <= 180 * 64) held += " " + words[word++];
        EXPECT_NEAR(line.right, widthOf(held), 64) << "line holding \"" << held << "\"";
    }
    EXPECT_EQ(word, std::size(words));
    EXPECT_GE(layout.lines().size(), 3u);
}

// Line feeds end lines whatever the box; an empty paragraph is an empty line; with no box
// width lines align within the widest.
TEST_F(ShapedLayoutTest, LineFeedsBreakAndTheWidestLineIsTheBox) {
    open(dejaVuSans);
    ASSERT_TRUE(layOut("one\n\nthree three three", 24, {0.0f, TextAlign::Right}));
    ASSERT_EQ(layout.lines().size(), 3u);
    EXPECT_EQ(layout.lines()[1].glyphCount, 0u);
    EXPECT_EQ(layout.lines()[2].left, 0);
    EXPECT_EQ(layout.lines()[0].right, layout.lines()[2].right);
    EXPECT_EQ(layout.boxWidth(), layout.lines()[2].right);
}

// A face with bitmap strikes only serves any size from its nearest strike, scaled: Terminus
// at a size it has is as wide as its strike, at one between two strikes in proportion.
TEST_F(ShapedLayoutTest, BitmapOnlyFaceServesSizesItHasNoStrikeFor) {
    open(terminus);
    const FT_Face face = faces[0];
    ASSERT_FALSE(FT_IS_SCALABLE(face));
    const FT_Bitmap_Size& strike = face->available_sizes[0];
    const unsigned strikeSize = static_cast<unsigned>((strike.y_ppem + 32) / 64);
    for (const bool shaping : {true, false}) {
        SCOPED_TRACE(shaping ? "shaped" : "unshaped");
        ASSERT_TRUE(layOut("HHHHHHHHHH", strikeSize, {}, shaping));
        const double strikeWidth = layout.lines()[0].right / 64.0;
        EXPECT_NEAR(strikeWidth, 10.0 * strike.width, 1.0);
        const unsigned doubled = strikeSize * 2 + 1;
        ASSERT_TRUE(layOut("HHHHHHHHHH", doubled, {}, shaping));
        // Unshaped advances are whole pixels each.
        EXPECT_NEAR(layout.lines()[0].right / 64.0, strikeWidth * doubled / strikeSize * 1.0, shaping ? 1.0 : 10.0);
    }
}

}  // namespace
