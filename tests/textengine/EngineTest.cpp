/*
 * Provides the engine tests' shared helpers: a scoped capture of the library's message lines and
 * an independent FreeType rendering of one reference glyph. Tests compare the engine's output with
 * that reference.
 */
#include "tests/textengine/EngineTest.h"

#include "opengl/Messages.h"

#include <stdexcept>

namespace quillbeck::test {

// The handler captures this, which is why MessageCapture cannot be copied.
MessageCapture::MessageCapture() {
    nuv::talmo::opengl::setMessageHandler([this](std::string_view line) { captured.emplace_back(line); });
}

MessageCapture::~MessageCapture() {
    // An empty handler replaces this one so no handler still refers to the object once it is gone.
    nuv::talmo::opengl::setMessageHandler({});
}

// Uses its own FreeType library and face, so the reference shares no state with the engine under
// test.
RenderedGlyph renderWithFreeType(const char* path, char32_t code, unsigned pixelSize) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType does not start");
    RenderedGlyph glyph;
    // The && chain stops at the first failing step. Only grey bitmaps are accepted, so the copy
    // below is always one byte per pixel.
    const bool rendered = FT_New_Face(library, path, 0, &face) == 0 &&
                          FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 &&
                          FT_Set_Pixel_Sizes(face, 0, pixelSize) == 0 &&
                          FT_Load_Char(face, code, FT_LOAD_RENDER) == 0 &&
                          face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    if (rendered) {
        const FT_GlyphSlot slot = face->glyph;
        glyph.width = slot->bitmap.width;
        glyph.rows = slot->bitmap.rows;
        // The metrics are 26.6 fixed point, and the shift by 6 drops the fraction: 1600 becomes
        // 25.
        glyph.bearingX = static_cast<int>(slot->metrics.horiBearingX >> 6);
        glyph.bearingY = static_cast<int>(slot->metrics.horiBearingY >> 6);
        glyph.advance = static_cast<unsigned>(slot->metrics.horiAdvance >> 6);
        for (unsigned row = 0; row < glyph.rows; ++row) {
            // Stepping by the pitch leaves out any padding at the end of each row.
            const unsigned char* start = slot->bitmap.buffer + static_cast<long>(row) * slot->bitmap.pitch;
            glyph.coverage.insert(glyph.coverage.end(), start, start + glyph.width);
        }
    }
    // The face and library are freed before the throw below, so a failure leaks neither.
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!rendered) throw std::runtime_error("FreeType cannot render the reference glyph");
    return glyph;
}

}  // namespace quillbeck::test
