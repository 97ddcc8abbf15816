// Strings that used to end the program or read out of bounds in the shaped layout: flags
// (regional-indicator pairs) and strings with no glyph at all.

#include "opengl/text/ShapedLayout.h"
#include "opengl/text/TextLayout.h"
#include "tests/textengine/EngineTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nuv::talmo::opengl::text::FontSet;
using nuv::talmo::opengl::text::GlyphCache;
using nuv::talmo::opengl::text::LaidLine;
using nuv::talmo::opengl::text::ShapedLayout;
using nuv::talmo::opengl::text::TextBox;
using nuv::talmo::opengl::text::TextLayout;
using quillbeck::test::engineD2codingPath;

const char* const notoColorEmojiPath = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

class HardStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fonts.openMain(engineD2codingPath));
        ASSERT_TRUE(fonts.addFallback(notoColorEmojiPath));
    }

    FontSet fonts;
    GlyphCache cache{fonts};
    TextLayout layout{cache};
};

// Two flags in a box too narrow for both: each flag is one piece, drawn by the emoji font
// (shaped, one glyph per flag); a line never holds half a flag.
TEST_F(HardStringsTest, FlagIsOneUnbreakablePieceOfTheColourFont) {
    const std::u32string flags = U"\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8";
    ShapedLayout shaped;
    for (const bool shaping : {true, false}) {
        SCOPED_TRACE(shaping ? "shaped" : "unshaped");
        ASSERT_TRUE(shaped.layOut(flags, fonts.faces(), 32, shaping, TextBox{1.0f}));
        ASSERT_EQ(shaped.lines().size(), 2u);
        const std::size_t perFlag = shaping ? 1 : 2;
        for (const LaidLine& line : shaped.lines()) {
            ASSERT_EQ(line.glyphCount, perFlag);
            for (std::uint32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
                EXPECT_EQ(shaped.glyphs()[g].face, 1u);
                EXPECT_NE(shaped.glyphs()[g].index, 0u);
            }
        }
    }
    shaped.forgetAll();
}

// Every way into the shaped layout with a string that places no glyph: nothing is placed,
// and without a box the pen comes back where it started (in a box, empty lines still take
// their line spacing). Under AddressSanitizer this also checks that no line's record is read
// past its end.
TEST_F(HardStringsTest, StringsWithoutGlyphsPlaceNothing) {
    const glm::vec2 pen{30.0f, 40.0f};
    const std::string strings[] = {"", " ", "\n", "\n\n", " \n ", "\t\r"};
    for (const std::string& utf8 : strings) {
        for (const bool shaping : {true, false}) {
            const TextBox narrow{50.0f};
            for (const TextBox* box : {static_cast<const TextBox*>(nullptr), &narrow}) {
                SCOPED_TRACE(testing::Message() << '"' << utf8 << "\" shaping " << shaping << " box " << (box != nullptr));
                const std::u16string utf16(utf8.begin(), utf8.end());
                const glm::vec2 end = layout.layOutShaped(utf8, pen, 24, shaping, box);
                EXPECT_EQ(end.x, pen.x);
                if (box == nullptr) {
                    EXPECT_EQ(end, pen);
                }
                EXPECT_TRUE(layout.placed().empty());
                EXPECT_EQ(layout.layOutShaped(utf16, pen, 24, shaping, box), end);
                // Drawn again: the kept layout.
                EXPECT_EQ(layout.layOutShaped(utf8, pen, 24, shaping, box), end);
                EXPECT_TRUE(layout.placed().empty());
            }
        }
    }
}

// Noto Color Emoji's one strike (109 px) scaled to sizes where it would be wider than a
// page: still a colour glyph, as large as a page holds, and the line around it is laid out.
TEST_F(HardStringsTest, ColourGlyphIsDrawnUpToTheLargestSize) {
    ASSERT_TRUE(fonts.addFallback("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    for (const unsigned size : {800u, 900u, 1000u, FontSet::maxPixelSize}) {
        SCOPED_TRACE(size);
        const auto& glyph = cache.load(0x1F600, size);
        EXPECT_GT(glyph.width, 700u);
        EXPECT_LE(glyph.width, 1024u);
        EXPECT_LE(glyph.height, 1024u);
        EXPECT_TRUE(cache.colourPagesBySize().count(size) == 1);
        for (const bool shaping : {false, true}) {
            layout.layOutShaped("a\xF0\x9F\x98\x80" "b", {0.0f, 0.0f}, size, shaping, nullptr);
            EXPECT_EQ(layout.placed().size(), 3u);
        }
    }
}

}  // namespace
