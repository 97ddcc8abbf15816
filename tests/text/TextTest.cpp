/*
 * Sets up the fixture shared by the text tests and the helpers that compare GL output with
 * FreeType's own rendering. ReferenceFace opens a separate FreeType library and face on a font
 * file and renders one character at a time into a ReferenceGlyph whose coverage is scaled to
 * 0..255. glyphOnScreen reads the window's pixels back and checks each one against that coverage
 * blended between a colour and a background. TextTest creates its InspectedText only after
 * GlTest::SetUp succeeds and destroys it before GlTest::TearDown, and D2CodingTest adds a font and
 * a full-window viewport on top of that.
 */
#include "tests/text/TextTest.h"

#include FT_BITMAP_H

#include <stdexcept>
#include <string>

namespace quillbeck::test {

ReferenceFace::ReferenceFace(const char* path) {
    // The check short-circuits, so the face is opened only if the library initialised. Either
    // failure throws the same message naming the path.
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path, 0, &face) != 0) {
        throw std::runtime_error(std::string("reference face: cannot open ") + path);
    }
    // Makes FT_Load_Char take Unicode code points. Its result is ignored, so a face without a
    // Unicode charmap keeps whatever charmap FreeType selected.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
}

// The face is released before the library that owns it. The null checks cover members that were
// never set.
ReferenceFace::~ReferenceFace() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
}

ReferenceGlyph ReferenceFace::render(char32_t code, unsigned pixelSize) const {
    // The size is set on every call, so one face can serve glyphs of any size in any order.
    // FT_LOAD_RENDER leaves a bitmap in face->glyph.
    if (FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0 || FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) {
        throw std::runtime_error("reference face: cannot render " + std::to_string(static_cast<unsigned>(code)));
    }
    const FT_GlyphSlot slot = face->glyph;
    ReferenceGlyph glyph;
    glyph.width = slot->bitmap.width;
    glyph.rows = slot->bitmap.rows;
    glyph.pitch = slot->bitmap.pitch;
    // FreeType metrics are 26.6 fixed point, so shifting right by 6 keeps whole pixels, rounding
    // down. For example, 704 becomes 11.
    glyph.bearingX = static_cast<int>(slot->metrics.horiBearingX >> 6);
    glyph.bearingY = static_cast<int>(slot->metrics.horiBearingY >> 6);
    glyph.advance = static_cast<unsigned>(slot->metrics.horiAdvance >> 6);
    glyph.pixelMode = slot->bitmap.pixel_mode;

    // With an alignment of 1, the converted bitmap uses one byte per pixel and no row padding. A
    // 1-bit source comes out with levels 0 and 1.
    FT_Bitmap bytes;
    FT_Bitmap_Init(&bytes);
    if (FT_Bitmap_Convert(library, &slot->bitmap, &bytes, 1) != 0) {
        // The half-made bitmap is freed before throwing.
        FT_Bitmap_Done(library, &bytes);
        throw std::runtime_error("reference face: cannot convert " + std::to_string(static_cast<unsigned>(code)));
    }
    // With a 1-bit strike, num_grays is 2, so maxLevel is 1 and a pixel becomes 0 or 255. With an
    // 8-bit grey bitmap, num_grays is 256, so a level maps to itself: 128 * 255 / 255 = 128.
    const unsigned maxLevel = static_cast<unsigned>(bytes.num_grays) - 1;
    for (unsigned row = 0; row < bytes.rows; ++row) {
        // Rows are found by the converted bitmap's own pitch, and the bytes are appended top row
        // first to match ReferenceGlyph::at.
        const unsigned char* line = bytes.buffer + static_cast<std::ptrdiff_t>(row) * bytes.pitch;
        for (unsigned column = 0; column < bytes.width; ++column) {
            glyph.coverage.push_back(static_cast<unsigned char>(line[column] * 255u / maxLevel));
        }
    }
    FT_Bitmap_Done(library, &bytes);
    return glyph;
}

void TextTest::SetUp() {
    GlTest::SetUp();
    // A fatal failure in the base set-up, such as having no GL context, stops the test before any
    // text object touches GL.
    if (HasFatalFailure()) return;
    text = std::make_unique<InspectedText>();
}

void D2CodingTest::SetUp() {
    TextTest::SetUp();
    if (HasFatalFailure()) return;
    // The viewport covers the whole 1280 by 720 window, so the overlay matches what renderFrame
    // draws.
    text->loadFont(d2codingPath);
    text->setViewport(0, 0, width, height);
}

void TextTest::TearDown() {
    // The text object is destroyed first, so its GL objects are deleted while the window's context
    // still exists.
    text.reset();
    GlTest::TearDown();
}

void TextTest::renderFrame(glm::vec4 background) {
    // Binding framebuffer 0 and the full viewport makes the clear reach the window, whatever
    // target or viewport the previous render() left bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT);
    text->render();
}

std::u16string toUtf16(std::u32string_view codePoints) {
    std::u16string units;
    for (const char32_t code : codePoints) {
        // Code points below 0x10000 take one unit as they are, including values in the surrogate
        // range.
        if (code < 0x10000) {
            units.push_back(static_cast<char16_t>(code));
            continue;
        }
        // A standard surrogate pair. For U+1F600, 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 &
        // 0x3FF = 0x200 gives 0xDE00.
        units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
    return units;
}

std::vector<unsigned char> readAtlas(GLuint texture, unsigned x, unsigned y, unsigned width, unsigned height) {
    std::vector<unsigned char> texels(static_cast<std::size_t>(width) * height);
    // A zero-sized rectangle returns at once without a GL read.
    if (texels.empty()) return texels;
    // Byte packing stops GL from padding each row of a single-channel read to four bytes, which
    // would overrun the buffer when the width is not a multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureSubImage(texture, 0, static_cast<GLint>(x), static_cast<GLint>(y), 0, static_cast<GLsizei>(width),
                         static_cast<GLsizei>(height), 1, GL_RED, GL_UNSIGNED_BYTE,
                         static_cast<GLsizei>(texels.size()), texels.data());
    return texels;
}

std::vector<glm::u8vec4> readTexture(GLuint texture, int width, int height) {
    std::vector<glm::u8vec4> texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The buffer size is given in bytes, four per RGBA texel.
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(texels.size() * 4), texels.data());
    return texels;
}

::testing::AssertionResult glyphOnScreen(const ReferenceGlyph& glyph, int left, int top, int viewportHeight,
                                         glm::vec4 color, glm::vec4 background, int tolerance) {
    // A glyph without pixels, such as a space, fails instead of passing vacuously.
    if (glyph.width == 0 || glyph.rows == 0) return ::testing::AssertionFailure() << "the glyph has no pixels";
    const int w = static_cast<int>(glyph.width);
    const int h = static_cast<int>(glyph.rows);
    // GL reads from the bottom-left. For a glyph 20 rows tall with its top at 100 in a 720-pixel
    // viewport, the read starts at y = 720 - 100 - 20 = 600.
    const std::vector<glm::u8vec4> pixels = readPixels(left, viewportHeight - top - h, w, h);
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            const float coverage = glyph.at(static_cast<unsigned>(column), static_cast<unsigned>(row)) / 255.0f;
            // The background is expected to be fully covered where coverage is 1 and untouched
            // where it is 0. Alpha is forced to 1 in the comparison below.
            const glm::vec4 expected = coverage * color + (1.0f - coverage) * background;
            // readPixels rows run bottom to top.
            const glm::u8vec4 actual = pixels[static_cast<std::size_t>((h - 1 - row) * w + column)];
            // Only the first mismatching pixel is reported, with its glyph and screen coordinates
            // and its coverage rounded to 0..255.
            const ::testing::AssertionResult near = colorNear(actual, {glm::vec3(expected), 1.0f}, tolerance);
            if (!near) {
                return ::testing::AssertionFailure()
                       << "glyph pixel (" << column << ", " << row << ") at screen (" << left + column << ", "
                       << top + row << ") with coverage " << int(coverage * 255.0f + 0.5f) << ": "
                       << near.message();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult rectangleIs(int left, int top, int width, int height, int viewportHeight, glm::vec4 color,
                                       int tolerance) {
    // The index reported on a mismatch counts in GL read order, from the bottom row up.
    const std::vector<glm::u8vec4> pixels = readPixels(left, viewportHeight - top - height, width, height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const ::testing::AssertionResult near = colorNear(pixels[i], color, tolerance);
        if (!near) {
            return ::testing::AssertionFailure() << "pixel " << i << " of the rectangle at (" << left << ", " << top
                                                 << "): " << near.message();
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace quillbeck::test
