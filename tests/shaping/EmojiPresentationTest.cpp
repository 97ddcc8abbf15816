// Emoji presentation in shaped text: a character followed by U+FE0F takes a colour face, by
// U+FE0E an outline face, and one that is an emoji by default (Emoji_Presentation) a colour
// face when one is loaded, even after a main font that has an outline of it.

#include "opengl/text/ShapedLayout.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::text::PositionedGlyph;
using nuv::talmo::opengl::text::ShapedLayout;

const char* const outlineFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const colourFontPath = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr std::uint32_t outlineFace = 0;  // DejaVu Sans, the main face
constexpr std::uint32_t colourFace = 1;   // Noto Color Emoji, its fallback
constexpr unsigned emojiPixelSize = 32;

class EmojiPresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType did not start");
        for (const char* path : {outlineFontPath, colourFontPath}) {
            FT_Face face = nullptr;
            if (FT_New_Face(library, path, 0, &face) != 0) throw std::runtime_error(std::string("cannot open ") + path);
            FT_Select_Charmap(face, FT_ENCODING_UNICODE);
            faces.push_back(face);
        }
    }
    void TearDown() override {
        layout.forgetAll();
        for (FT_Face face : faces) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // The glyphs of `text`, shaped, in one line.
    std::vector<PositionedGlyph> shaped(const std::u32string& text) {
        EXPECT_TRUE(layout.layOut(text, faces, emojiPixelSize, true, {}));
        return layout.glyphs();
    }
    // The line's width in whole pixels.
    std::int32_t width() const { return layout.lines().at(0).right >> 6; }

    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
    ShapedLayout layout;
};

TEST_F(EmojiPresentationTest, SelectorsAndEmojiPresentationChooseTheFace) {
    // DejaVu Sans has outlines of all three characters; Noto Color Emoji has colour glyphs.
    for (const char32_t code : {U'\u2764', U'\U0001F600', U'\u263A'}) {
        ASSERT_NE(FT_Get_Char_Index(faces[outlineFace], code), 0u) << std::hex << std::uint32_t(code);
        ASSERT_NE(FT_Get_Char_Index(faces[colourFace], code), 0u) << std::hex << std::uint32_t(code);
    }
    const struct {
        const char* name;
        std::u32string text;
        std::size_t glyph;  // the emoji's glyph
        std::uint32_t face;
    } cases[] = {
        {"heart, text by default", U"\u2764", 0, outlineFace},
        {"heart with U+FE0F", U"\u2764\uFE0F", 0, colourFace},
        {"heart with U+FE0E", U"\u2764\uFE0E", 0, outlineFace},
        {"grinning face, emoji by default", U"\U0001F600", 0, colourFace},
        {"grinning face with U+FE0E", U"\U0001F600\uFE0E", 0, outlineFace},
        {"smiling face with U+FE0F between words", U"ab \u263A\uFE0F cd", 3, colourFace},
        {"heart with U+FE0F between words", U"I \u2764\uFE0F you", 2, colourFace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PositionedGlyph> glyphs = shaped(c.text);
        ASSERT_GT(glyphs.size(), c.glyph);
        EXPECT_EQ(glyphs[c.glyph].face, c.face);
        EXPECT_EQ(glyphs.front().face, c.glyph == 0 ? c.face : outlineFace) << "the words stay in the main face";
        for (const PositionedGlyph& glyph : glyphs) EXPECT_NE(glyph.index, 0u) << "no missing-glyph box";
    }
}

// The selector draws nothing and takes no room: the line is as wide as the character alone
// in the face it chose.
TEST_F(EmojiPresentationTest, SelectorTakesNoRoom) {
    shaped(U"\U0001F600");
    const std::int32_t colourWidth = width();
    shaped(U"\u2764\uFE0F");
    EXPECT_EQ(width(), colourWidth) << "Noto Color Emoji's glyphs are all as wide";
    shaped(U"\u2764");
    const std::int32_t outlineWidth = width();
    ASSERT_NE(outlineWidth, colourWidth);
    shaped(U"\u2764\uFE0E");
    EXPECT_EQ(width(), outlineWidth);
}

// A sequence joined by zero width joiners stays in the colour face, one run: HarfBuzz makes
// the family emoji of it, one glyph.
TEST_F(EmojiPresentationTest, JoinedSequenceStaysInTheColourFace) {
    const std::vector<PositionedGlyph> glyphs = shaped(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    ASSERT_FALSE(glyphs.empty());
    for (const PositionedGlyph& glyph : glyphs) EXPECT_EQ(glyph.face, colourFace);
    shaped(U"\U0001F600");
    const std::int32_t oneEmoji = width();
    shaped(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(width(), oneEmoji);
}

}  // namespace
