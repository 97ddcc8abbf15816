// Strings too long to keep: laid out a part at a time, they come out as the whole string
// laid out at once; and only the glyphs a target can show are kept.

#include "opengl/text/ShapedLayout.h"
#include "opengl/text/TextLayout.h"
#include "tests/textengine/EngineTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::text::FontSet;
using nuv::talmo::opengl::text::Glyph;
using nuv::talmo::opengl::text::GlyphCache;
using nuv::talmo::opengl::text::LaidLine;
using nuv::talmo::opengl::text::ShapedLayout;
using nuv::talmo::opengl::text::TextAlign;
using nuv::talmo::opengl::text::TextBox;
using nuv::talmo::opengl::text::TextLayout;
using quillbeck::test::engineDejaVuSansPath;

constexpr unsigned longTextSize = 16;

// About 100 KB: words, right-to-left words, digits, line feeds, and a word of 20,000 letters
// that no line can hold.
std::u32string longText() {
    const std::u32string pieces[] = {U"quick ", U"brown ", U"\u05E9\u05DC\u05D5\u05DD ", U"fox-jumps ",
                                     U"\u0633\u0644\u0627\u0645 123 ", U"over, ", U"the ", U"lazy\u00A0dog. "};
    std::u32string text;
    for (std::size_t i = 0; text.size() < 90'000; ++i) {
        text += pieces[(i * 7) % 8];
        if (i % 997 == 0) text += U"\n";
        if (i == 3000) text += std::u32string(20'000, U'w') + U" ";
    }
    return text;
}

std::string toUtf8(const std::u32string& codes) {
    std::string out;
    for (const char32_t code : codes) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

class LongTextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fonts.openMain(engineDejaVuSansPath)); }

    // The whole text laid out at once and placed as the shaped layout places lines.
    std::vector<TextLayout::PlacedGlyph> placedWhole(const std::u32string& text, bool shaping, const TextBox& box,
                                                     bool inBox, glm::vec2 pen) {
        ShapedLayout whole;
        EXPECT_TRUE(whole.layOut(text, fonts.faces(), longTextSize, shaping, box));
        std::vector<TextLayout::PlacedGlyph> placed;
        float top = pen.y;
        for (const LaidLine& line : whole.lines()) {
            int height = 0;
            for (std::uint32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
                const auto& positioned = whole.glyphs()[g];
                const Glyph& glyph = cache.loadIndex(positioned.face, positioned.index, longTextSize);
                height = std::max(height, int(longTextSize) - glyph.bearingY + int(glyph.height) + 1);
                if (glyph.width == 0 || glyph.height == 0) continue;
                placed.push_back({&glyph,
                                  {pen.x + float(positioned.x + glyph.bearingX),
                                   top + float(int(longTextSize) - glyph.bearingY - positioned.y)}});
            }
            top += float(height);
            // In a box, lines are one line spacing apart whatever their glyphs.
            if (inBox) top += float(fonts.lineSpacing(longTextSize)) - float(height);
        }
        whole.forgetAll();
        return placed;
    }

    FontSet fonts;
    GlyphCache cache{fonts};
    TextLayout layout{cache};
};

TEST_F(LongTextTest, PartsComeOutAsTheWholeText) {
    const std::u32string text = longText();
    const std::string utf8 = toUtf8(text);
    ASSERT_GT(utf8.size(), 80'000u);  // past what is kept, in several parts
    const glm::vec2 pen{5.0f, 7.0f};
    for (const bool shaping : {true, false}) {
        const std::pair<TextBox, bool> boxes[] = {{TextBox{300.0f, TextAlign::Left}, true},
                                                  {TextBox{451.5f, TextAlign::Center}, true},
                                                  {TextBox{0.0f, TextAlign::Right}, true},
                                                  {TextBox{}, false}};
        for (const auto& [box, inBox] : boxes) {
            SCOPED_TRACE(testing::Message() << "shaping " << shaping << ", box " << box.maxWidth << " in box " << inBox);
            const std::vector<TextLayout::PlacedGlyph> expected = placedWhole(text, shaping, box, inBox, pen);
            layout.layOutShaped(utf8, pen, longTextSize, shaping, inBox ? &box : nullptr);
            const std::vector<TextLayout::PlacedGlyph>& placed = layout.placed();
            ASSERT_EQ(placed.size(), expected.size());
            std::size_t differ = 0;
            for (std::size_t i = 0; i < placed.size(); ++i) differ += placed[i] == expected[i] ? 0 : 1;
            EXPECT_EQ(differ, 0u);
        }
    }
}

// Kept within a target, placed() holds just the glyphs that reach into it, and the bounds
// are those of every glyph.
TEST_F(LongTextTest, KeepsOnlyWhatATargetShows) {
    const std::string utf8 = toUtf8(longText());
    const glm::vec2 pen{-20.0f, 3.0f};
    const TextBox box{500.0f};
    const glm::vec2 allEnd = layout.layOutShaped(utf8, pen, longTextSize, true, &box);
    const auto all = layout.bounds(allEnd);
    const std::vector<TextLayout::PlacedGlyph> every = layout.placed();
    std::vector<TextLayout::PlacedGlyph> reaching;
    for (const auto& glyph : every) {
        const glm::vec2 far = glyph.topLeft + glm::vec2(glyph.glyph->width, glyph.glyph->height);
        if (far.x > 0.0f && glyph.topLeft.x < 200.0f && far.y > 0.0f && glyph.topLeft.y < 100.0f) {
            reaching.push_back(glyph);
        }
    }
    ASSERT_GT(reaching.size(), 10u);
    ASSERT_LT(reaching.size(), every.size() / 100);
    layout.keepWithin(200, 100);
    const glm::vec2 keptEnd = layout.layOutShaped(utf8, pen, longTextSize, true, &box);
    EXPECT_EQ(keptEnd, allEnd);
    EXPECT_EQ(layout.placed(), reaching);
    const auto kept = layout.bounds(keptEnd);
    EXPECT_EQ(kept.min, all.min);
    EXPECT_EQ(kept.max, all.max);
    // The plain layout keeps the same way.
    layout.layOut(std::string_view(utf8).substr(0, 3000), pen, longTextSize);
    for (const auto& glyph : layout.placed()) EXPECT_LT(glyph.topLeft.y, 100.0f);
}

}  // namespace
