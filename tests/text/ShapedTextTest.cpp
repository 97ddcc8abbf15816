// Shaped, right-to-left and wrapped text on screen, against FreeType's glyphs placed where
// HarfBuzz's own shaper puts them.

#include "tests/support/HbShape.h"
#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"
#include "tests/support/PixelBox.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::object::TextAlign;
using nuv::talmo::opengl::object::TextBounds;
using nuv::talmo::opengl::object::TextBox;
using nuv::talmo::opengl::object::VerticalAlign;
using quillbeck::test::colorNear;
using quillbeck::test::dejaVuSansPath;
using quillbeck::test::HbGlyph;
using quillbeck::test::hbShape;
using quillbeck::test::readPixels;
using quillbeck::test::TextTest;


// Coverage of a window-sized canvas, top row first, built from FreeType's own bitmaps.
class ReferenceCanvas {
public:
    ReferenceCanvas(int width, int height) : width(width), height(height), coverage(std::size_t(width * height)) {
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, dejaVuSansPath, 0, &face) != 0) {
            throw std::runtime_error("reference canvas: no face");
        }
    }
    ~ReferenceCanvas() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    ReferenceCanvas(const ReferenceCanvas&) = delete;
    ReferenceCanvas& operator=(const ReferenceCanvas&) = delete;

    // Glyph `index` with its origin at `origin` (x, and the baseline's y), composed "over".
    void draw(unsigned index, unsigned pixelSize, glm::ivec2 origin) {
        if (FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) {
            throw std::runtime_error("reference canvas: cannot render glyph " + std::to_string(index));
        }
        const FT_GlyphSlot slot = face->glyph;
        const int left = origin.x + static_cast<int>(slot->metrics.horiBearingX >> 6);
        const int top = origin.y - static_cast<int>(slot->metrics.horiBearingY >> 6);
        for (unsigned row = 0; row < slot->bitmap.rows; ++row) {
            for (unsigned column = 0; column < slot->bitmap.width; ++column) {
                const float a = slot->bitmap.buffer[row * static_cast<unsigned>(slot->bitmap.pitch) + column] / 255.0f;
                float& out = coverage[std::size_t((top + int(row)) * width + left + int(column))];
                out = a + out * (1.0f - a);
            }
        }
    }
    float at(int x, int y) const { return coverage[std::size_t(y * width + x)]; }

private:
    int width;
    int height;
    std::vector<float> coverage;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

class ShapedTextTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        if (HasFatalFailure()) return;
        text->loadFont(dejaVuSansPath);
        text->setViewport(0, 0, width, height);
        text->setShaping(true);
    }

    // The pixels of the window that are not black.
    PixelBox inkedBox() { return inkOf(readPixels(0, 0, width, height), width, height); }
};

struct ShapedLine {
    const char* name;
    std::string utf8;
};

// Joined Arabic and Hebrew read right to left, and kerned Latin: every pixel of the line as
// FreeType's bitmaps of hb-shape's glyphs, each at hb-shape's position rounded once.
TEST_F(ShapedTextTest, LinesShowFreeTypeGlyphsWhereHbShapePutsThem) {
    const ShapedLine lines[] = {
        {"Arabic", "سلام عليكم"},
        {"Hebrew", "שלום עולם"},
        {"kerned Latin", "AVATAR Tw To"},
    };
    constexpr unsigned size = 48;
    const glm::ivec2 pen{100, 100};
    for (const ShapedLine& line : lines) {
        SCOPED_TRACE(line.name);
        const std::vector<HbGlyph> glyphs = hbShape(dejaVuSansPath, size, line.utf8);
        ReferenceCanvas reference(width, height);
        long advance = 0;  // 26.6
        for (const HbGlyph& glyph : glyphs) {
            const int x = static_cast<int>(std::lround((advance + glyph.offsetX) / 64.0));
            const int y = static_cast<int>(std::lround(glyph.offsetY / 64.0));
            reference.draw(glyph.index, size, {pen.x + x, pen.y + int(size) - y});
            advance += glyph.advance;
        }
        text->drawText(line.utf8, glm::vec2(pen), size, white);
        renderFrame(black);
        const int right = pen.x + static_cast<int>(advance / 64) + 20;
        const std::vector<glm::u8vec4> pixels = readPixels(0, height - 200, right, 200);
        int inked = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < right; ++x) {
                const float expected = reference.at(x, y);
                const glm::u8vec4 actual = pixels[std::size_t((199 - y) * right + x)];
                ASSERT_TRUE(colorNear(actual, {glm::vec3(expected), 1.0f}, 3)) << "pixel (" << x << ", " << y << ")";
                inked += expected > 0.5f;
            }
        }
        EXPECT_GT(inked, 200);
        expectNoGlError();
    }
}

struct ShapedMeasureCase {
    const char* name;
    bool shaping;
    std::string utf8;
    TextBox box;
};

// measureText() gives the rectangle drawText() fills and the pen it returns, shaped or not,
// with a box or without.
TEST_F(ShapedTextTest, MeasureAgreesWithDraw) {
    const ShapedMeasureCase cases[] = {
        {"shaped line", true, "AVATAR Tw To", {}},
        {"unshaped line", false, "AVATAR Tw To", {}},
        {"shaped right to left, two lines", true, "שלום עולם\nسلام عليكم", {}},
        {"shaped, wrapped and centred", true, "The quick brown fox jumps over the lazy dog", {150.0f, TextAlign::Center}},
        {"unshaped, wrapped to the right", false, "The quick brown fox jumps over the lazy dog",
         {150.0f, TextAlign::Right}},
        {"shaped, wrapped, in the middle of a tall box", true, "The quick brown fox jumps over the lazy dog",
         {150.0f, TextAlign::Center, 400.0f, VerticalAlign::Middle}},
        {"unshaped, at the bottom of a box", false, "The quick brown fox jumps over the lazy dog",
         {150.0f, TextAlign::Left, 300.0f, VerticalAlign::Bottom}},
    };
    const glm::vec2 pen{200.0f, 150.0f};
    for (const ShapedMeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        text->setShaping(c.shaping);
        const TextBounds bounds = text->measureText(c.utf8, 24, c.box);
        EXPECT_EQ(text->drawText(c.utf8, pen, 24, white, c.box), pen + bounds.pen);
        renderFrame(black);
        const PixelBox inked = inkedBox();
        const PixelBox measured{int(pen.x + bounds.min.x), int(pen.y + bounds.min.y), int(pen.x + bounds.max.x),
                                int(pen.y + bounds.max.y)};
        EXPECT_TRUE(measured.contains(inked)) << "ink " << inked << " outside " << measured;
        EXPECT_GT(inked.right, inked.left);
        if (c.box.maxWidth > 0.0f) {
            EXPECT_LE(inked.right, int(pen.x + c.box.maxWidth) + 1) << "ink beyond the box";
            EXPECT_GT(inked.bottom - inked.top, 3 * 24) << "the text should wrap to several lines";
        }
        if (c.box.height > 0.0f) {
            // Moved down into the box, and not out of it but for the last line's descenders
            // (a line's baseline lies 24 px below its top, less than the font's descent above its end).
            EXPECT_GT(inked.top, int(pen.y) + 24) << "placed at the top";
            EXPECT_LE(inked.bottom, int(pen.y + c.box.height) + 4) << "ink below the box";
        }
        expectNoGlError();
    }
}

// Right- and left-aligned copies of a paragraph: every line of the right one ends where the
// box does and every line of the left one starts at the pen (each line starts and ends with
// the same letter), within the one pixel that rounding each glyph's position allows.
TEST_F(ShapedTextTest, AlignedEdgesAreStraight) {
    const std::string paragraph = "HxH HxH HxH HxH HxH HxH HxH HxH HxH HxH";
    const TextBox boxes[] = {{200.0f, TextAlign::Left}, {200.0f, TextAlign::Right}};
    for (const TextBox& box : boxes) {
        SCOPED_TRACE(box.align == TextAlign::Left ? "left" : "right");
        text->drawText(paragraph, {100.0f, 50.0f}, 24, white, box);
        renderFrame(black);
        const std::vector<glm::u8vec4> pixels = readPixels(0, 0, width, height);
        std::vector<int> edges;  // per inked row: its leftmost or rightmost ink
        for (int row = 0; row < height; ++row) {
            int left = width, right = -1;
            for (int column = 0; column < width; ++column) {
                if (pixels[std::size_t(row * width + column)].r == 0) continue;
                left = std::min(left, column);
                right = std::max(right, column);
            }
            if (right >= 0) edges.push_back(box.align == TextAlign::Left ? left : right);
        }
        ASSERT_GT(edges.size(), 3u * 17u) << "several lines of capitals";
        const auto [low, high] = std::minmax_element(edges.begin(), edges.end());
        EXPECT_LE(*high - *low, 1) << "edges from " << *low << " to " << *high;
        EXPECT_TRUE(box.align == TextAlign::Left ? *low >= 100 : *high < 300) << *low << " to " << *high;
        expectNoGlError();
    }
}

}  // namespace
