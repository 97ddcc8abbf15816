#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

namespace nuv::talmo::opengl::text {

// A FreeType glyph bitmap as an atlas takes it: one byte of coverage (0..255) per pixel,
// rows top first and tightly packed (the row length is the width).
//
// FreeType hands back 8-bit grey for outlines, but 1-bit (mono), 2- and 4-bit grey for
// embedded and bitmap-only fonts, BGRA for colour glyphs, and rows that may be padded or
// stored bottom-up (negative pitch). Grey levels are scaled to the full byte; BGRA gives
// its alpha. An 8-bit grey bitmap with tight rows is used in place, without a copy; every
// other one is converted into a buffer that the object keeps and reuses, so that it only
// grows to the largest glyph seen.
//
// The pixels stay valid until the next convert() or until FreeType reuses the glyph slot
// they may point into.
//
// Threading: no shared state; one object per thread.
class CoverageBitmap {
public:
    CoverageBitmap() = default;
    // pixels() may point into the object's own buffer.
    CoverageBitmap(const CoverageBitmap&) = delete;
    CoverageBitmap& operator=(const CoverageBitmap&) = delete;

    // Reads `bitmap`; false, leaving the object empty, for a pixel mode without a single
    // coverage value per pixel (none, LCD) or an unknown one.
    bool convert(const FT_Bitmap& bitmap);

    const unsigned char* pixels() const { return data; }
    std::uint32_t width() const { return columns; }
    std::uint32_t rows() const { return lines; }

private:
    void copyGrey(const FT_Bitmap& bitmap);
    void expandLevels(const FT_Bitmap& bitmap, unsigned bitsPerPixel);
    void takeAlpha(const FT_Bitmap& bitmap);
    unsigned char* resize(const FT_Bitmap& bitmap);

    std::vector<unsigned char> scratch;
    const unsigned char* data = nullptr;
    std::uint32_t columns = 0;
    std::uint32_t lines = 0;
};

}  // namespace nuv::talmo::opengl::text
