// Colour glyphs (emoji from a CBDT font with one bitmap strike) and bitmap-only fonts at
// sizes they have no strike for.

#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quillbeck::test::dejaVuSansPath;
using quillbeck::test::readPixels;
using quillbeck::test::StderrCapture;
using quillbeck::test::terminusPath;
using quillbeck::test::TextTest;

const char* const emojiPath = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr char32_t rocket = 0x1F680;  // DejaVu Sans has no glyph of it

// The strike's own bitmap as FreeType gives it: the size of its ink (pixels not wholly
// transparent) and the mean premultiplied colour over that.
struct Strike {
    unsigned inkWidth = 0, inkRows = 0, ppem = 0;
    glm::dvec3 meanColour{0.0};
};

Strike strikeOf(char32_t code) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, emojiPath, 0, &face) != 0) {
        throw std::runtime_error("cannot open the emoji font");
    }
    if (FT_Select_Size(face, 0) != 0 || FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_COLOR) != 0 ||
        face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) {
        throw std::runtime_error("no colour bitmap");
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const auto pixel = [&](unsigned column, unsigned row) {
        return bitmap.buffer + row * static_cast<unsigned>(bitmap.pitch) + column * 4;
    };
    unsigned left = bitmap.width, top = bitmap.rows, right = 0, bottom = 0;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned column = 0; column < bitmap.width; ++column) {
            if (pixel(column, row)[3] == 0) continue;
            left = std::min(left, column), top = std::min(top, row);
            right = std::max(right, column + 1), bottom = std::max(bottom, row + 1);
        }
    }
    Strike strike{right - left, bottom - top, face->size->metrics.y_ppem, {}};
    for (unsigned row = top; row < bottom; ++row) {
        for (unsigned column = left; column < right; ++column) {
            const unsigned char* bgra = pixel(column, row);
            strike.meanColour += glm::dvec3(bgra[2], bgra[1], bgra[0]) / 255.0;
        }
    }
    strike.meanColour /= double(strike.inkWidth) * strike.inkRows;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return strike;
}

// The smallest rectangle of the window holding every pixel that is not black, and the mean
// colour over it.
struct Ink {
    int left = 0, top = 0, right = 0, bottom = 0;
    glm::dvec3 meanColour{0.0};
};

Ink inkOnScreen(int width, int height) {
    const std::vector<glm::u8vec4> pixels = readPixels(0, 0, width, height);
    Ink ink{width, height, 0, 0, {}};
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const glm::u8vec4 p = pixels[std::size_t(row * width + column)];
            if (p.r == 0 && p.g == 0 && p.b == 0) continue;
            const int top = height - 1 - row;
            ink = {std::min(ink.left, column), std::min(ink.top, top), std::max(ink.right, column + 1),
                   std::max(ink.bottom, top + 1), {}};
        }
    }
    for (int y = ink.top; y < ink.bottom; ++y) {
        for (int x = ink.left; x < ink.right; ++x) {
            const glm::u8vec4 p = pixels[std::size_t((height - 1 - y) * width + x)];
            ink.meanColour += glm::dvec3(p.r, p.g, p.b) / 255.0;
        }
    }
    ink.meanColour /= double(ink.right - ink.left) * (ink.bottom - ink.top);
    return ink;
}

struct EmojiCase {
    unsigned pixelSize;
    float alpha;
};

// The emoji shows in its own colours (whatever the text colour), brought from the font's
// 109 px strike to the size asked for, faded by the colour's alpha: its ink is the strike's
// in proportion (resampling may blur a pixel into each edge), and the mean colour over it
// the strike's mean premultiplied colour times alpha, over black. The same in direct mode,
// whose colour glyphs go through a shader of their own.
TEST_F(TextTest, EmojiDrawsInItsOwnColoursAtTheSizeAskedFor) {
    text->loadFont(dejaVuSansPath);
    ASSERT_TRUE(text->addFallbackFont(emojiPath));
    const Strike strike = strikeOf(rocket);
    const EmojiCase cases[] = {{24, 1.0f}, {48, 1.0f}, {48, 0.5f}};
    for (const bool offscreen : {true, false}) {
        text->setOffscreen(offscreen);
        text->setViewport(0, 0, width, height);
        for (const EmojiCase& c : cases) {
            SCOPED_TRACE(std::string(offscreen ? "offscreen" : "direct") + ", size " + std::to_string(c.pixelSize) +
                         ", alpha " + std::to_string(c.alpha));
            for (const bool shaping : {false, true}) {
                text->setShaping(shaping);
                EXPECT_NO_THROW(text->drawText("🚀", {100.0f, 100.0f}, c.pixelSize, {0.2f, 0.4f, 1.0f, c.alpha}));
                renderFrame(black);
                const Ink ink = inkOnScreen(width, height);
                const double scale = double(c.pixelSize) / strike.ppem;
                EXPECT_NEAR(ink.right - ink.left, strike.inkWidth * scale, 2.0);
                EXPECT_NEAR(ink.bottom - ink.top, strike.inkRows * scale, 2.0);
                const glm::dvec3 expected = strike.meanColour * double(c.alpha);
                for (int channel = 0; channel < 3; ++channel) {
                    EXPECT_NEAR(ink.meanColour[channel], expected[channel], 0.03) << "channel " << channel;
                }
            }
            expectNoGlError();
        }
    }
    ASSERT_EQ(text->glyphCache.colourPagesBySize().size(), 2u) << "one colour page per size";
}

// With DejaVu Sans, which has outlines of both, before Noto Color Emoji, shaped text shows
// ❤️ (U+2764 U+FE0F) and 😀 (U+1F600, an emoji by default) in the emoji font's colours, and
// ❤︎ (U+2764 U+FE0E) as a white outline. In both modes.
TEST_F(TextTest, EmojiPresentationChoosesColourOrOutline) {
    text->loadFont(dejaVuSansPath);
    ASSERT_TRUE(text->addFallbackFont(emojiPath));
    text->setShaping(true);
    const struct {
        const char* name;
        const char* utf8;
        bool colour;
    } cases[] = {
        {"heart with U+FE0F", "\u2764\uFE0F", true},
        {"grinning face", "\U0001F600", true},
        {"heart with U+FE0E", "\u2764\uFE0E", false},
    };
    for (const bool offscreen : {true, false}) {
        text->setOffscreen(offscreen);
        text->setViewport(0, 0, width, height);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (offscreen ? ", offscreen" : ", direct"));
            text->drawText(c.utf8, {100.0f, 100.0f}, 48, white);
            renderFrame(black);
            // White text has grey pixels only; the emoji's reds and yellows are far from grey.
            int inked = 0, coloured = 0;
            for (const glm::u8vec4 p : readPixels(0, 0, width, height)) {
                const int low = std::min({p.r, p.g, p.b});
                const int high = std::max({p.r, p.g, p.b});
                inked += high > 0;
                coloured += high - low > 60;
            }
            EXPECT_GT(inked, 200);
            if (c.colour) {
                EXPECT_GT(coloured, inked / 3) << coloured << " of " << inked << " inked pixels in colour";
            } else {
                EXPECT_EQ(coloured, 0);
            }
        }
    }
    expectNoGlError();
}

// Terminus has strikes only: a size between or beyond them takes the nearest strike, scaled,
// for the main font and without a word: advances and ink in proportion to the strike's.
TEST_F(TextTest, BitmapFontServesSizesWithoutAStrike) {
    text->loadFont(terminusPath);
    text->setViewport(0, 0, width, height);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, terminusPath, 0, &face), 0);
    ASSERT_FALSE(FT_IS_SCALABLE(face));
    const unsigned largest = unsigned(face->available_sizes[face->num_fixed_sizes - 1].height);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, largest), 0);
    ASSERT_EQ(FT_Load_Char(face, U'H', FT_LOAD_RENDER), 0);
    const double strikeAdvance = face->glyph->metrics.horiAdvance / 64.0;
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    StderrCapture capture;
    int strikeInk = 0;  // rows of H's ink at the strike's own size
    for (const unsigned size : {largest, largest * 2, largest + largest / 2}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const double scale = double(size) / largest;
        const nuv::talmo::opengl::object::TextBounds bounds = text->measureText("HHHH", size);
        EXPECT_NEAR(bounds.pen.x, 4 * std::lround(strikeAdvance * scale), 0.5);
        text->drawText("H", {50.0f, 50.0f}, size, glm::vec4(1.0f));
        renderFrame(black);
        const Ink ink = inkOnScreen(width, height);
        if (size == largest) strikeInk = ink.bottom - ink.top;
        EXPECT_NEAR(ink.bottom - ink.top, strikeInk * scale, 1.5);
    }
    EXPECT_GT(strikeInk, 10);
    EXPECT_EQ(capture.text(), "");
    expectNoGlError();
}

}  // namespace
