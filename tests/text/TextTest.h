#pragma once

#include "opengl/object/Text.h"
#include "tests/support/GlTest.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeck::test {

inline constexpr const char* d2codingPath =
    "/usr/share/fonts/truetype/naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc";
inline constexpr const char* dejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A bitmap-only font (OpenType bitmap, 1-bit strikes) from fonts-terminus-otb.
inline constexpr const char* terminusPath = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";

// What FreeType itself renders for one character, to compare the text object against.
struct ReferenceGlyph {
    unsigned width = 0;
    unsigned rows = 0;
    int pitch = 0;
    unsigned char pixelMode = 0;  // FreeType's, before the expansion
    int bearingX = 0;
    int bearingY = 0;
    unsigned advance = 0;
    // rows * width bytes, top row first: FreeType's own conversion to one byte per pixel,
    // its levels scaled to 0..255 (a 1-bit pixel is 0 or 255).
    std::vector<unsigned char> coverage;

    unsigned char at(unsigned x, unsigned y) const { return coverage[y * width + x]; }
};

// An independent FreeType face on the same file as the object under test.
class ReferenceFace {
public:
    explicit ReferenceFace(const char* path);
    ~ReferenceFace();
    ReferenceFace(const ReferenceFace&) = delete;
    ReferenceFace& operator=(const ReferenceFace&) = delete;

    ReferenceGlyph render(char32_t code, unsigned pixelSize) const;
    FT_Face get() const { return face; }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// A text object whose fields the tests read under their names.
class InspectedText : public nuv::talmo::opengl::object::Text {
public:
    using Text::atlases;
    using Text::cleared;
    using Text::colorTexture;
    using Text::face;
    using Text::fonts;
    using Text::framebuffer;
    using Text::glyphCache;
    using Text::glyphs;
    using Text::library;
    using Text::targetComplete;
    using Text::textMesh;
    using Text::viewportHeight;
    using Text::viewportWidth;
    using Text::viewportX;
    using Text::viewportY;
};

// A GL test with a Text object, destroyed before the window's context.
class TextTest : public GlTest {
protected:
    static constexpr int width = 1280;
    static constexpr int height = 720;

    void SetUp() override;
    void TearDown() override;

    // Clears the default framebuffer to `background` and draws the overlay over it.
    void renderFrame(glm::vec4 background);

    std::unique_ptr<InspectedText> text;
};

// A TextTest whose text object has D2Coding loaded and an overlay the size of the window.
class D2CodingTest : public TextTest {
protected:
    void SetUp() override;
};

// `codePoints` in UTF-16; a value in the surrogate range stays one code unit.
std::u16string toUtf16(std::u32string_view codePoints);

// Texels of a single-channel atlas rectangle, top row first.
std::vector<unsigned char> readAtlas(GLuint texture, unsigned x, unsigned y, unsigned width, unsigned height);
// All texels of an RGBA texture, GL row order.
std::vector<glm::u8vec4> readTexture(GLuint texture, int width, int height);

// Checks that the screen shows `glyph` with its bitmap's top-left at (`left`, `top`)
// (pixels from the top-left of a viewport `viewportHeight` tall): every pixel equals
// coverage x colour + (1 - coverage) x background within `tolerance` (0..255 units).
::testing::AssertionResult glyphOnScreen(const ReferenceGlyph& glyph, int left, int top, int viewportHeight,
                                         glm::vec4 color, glm::vec4 background, int tolerance);

// Whether every pixel of a rectangle (from the top) has `color` within `tolerance`.
::testing::AssertionResult rectangleIs(int left, int top, int width, int height, int viewportHeight, glm::vec4 color,
                                       int tolerance);

}  // namespace quillbeck::test
