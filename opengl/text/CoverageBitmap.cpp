#include "opengl/text/CoverageBitmap.h"

#include <algorithm>
#include <cstddef>

namespace nuv::talmo::opengl::text {

namespace {

// The first byte of row `row`, counted from the top. A negative pitch stores the rows
// bottom-up, with `buffer` at the lowest address (the bottom row).
const unsigned char* rowStart(const FT_Bitmap& bitmap, std::uint32_t row) {
    const std::ptrdiff_t pitch = bitmap.pitch;
    const std::ptrdiff_t top = pitch < 0 ? -pitch * (static_cast<std::ptrdiff_t>(bitmap.rows) - 1) : 0;
    return bitmap.buffer + top + static_cast<std::ptrdiff_t>(row) * pitch;
}

}  // namespace

bool CoverageBitmap::convert(const FT_Bitmap& bitmap) {
    data = nullptr;
    columns = 0;
    lines = 0;
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_GRAY: copyGrey(bitmap); break;
    case FT_PIXEL_MODE_MONO: expandLevels(bitmap, 1); break;
    case FT_PIXEL_MODE_GRAY2: expandLevels(bitmap, 2); break;
    case FT_PIXEL_MODE_GRAY4: expandLevels(bitmap, 4); break;
    case FT_PIXEL_MODE_BGRA: takeAlpha(bitmap); break;
    default: return false;
    }
    columns = bitmap.width;
    lines = bitmap.rows;
    return true;
}

void CoverageBitmap::copyGrey(const FT_Bitmap& bitmap) {
    if (bitmap.pitch == static_cast<int>(bitmap.width)) {
        data = bitmap.buffer;
        return;
    }
    unsigned char* out = resize(bitmap);
    for (std::uint32_t row = 0; row < bitmap.rows; ++row) {
        out = std::copy_n(rowStart(bitmap, row), bitmap.width, out);
    }
}

// Pixels of `bitsPerPixel` bits, the leftmost in the highest bits of each byte, with levels
// 0 .. 2^bits - 1 scaled to 0 .. 255 (mono: 0 or 255).
void CoverageBitmap::expandLevels(const FT_Bitmap& bitmap, unsigned bitsPerPixel) {
    const unsigned pixelsPerByte = 8 / bitsPerPixel;
    const unsigned maxLevel = (1u << bitsPerPixel) - 1;
    unsigned char* out = resize(bitmap);
    for (std::uint32_t row = 0; row < bitmap.rows; ++row) {
        const unsigned char* in = rowStart(bitmap, row);
        for (std::uint32_t column = 0; column < bitmap.width; ++column) {
            const unsigned shift = 8 - bitsPerPixel * (column % pixelsPerByte + 1);
            const unsigned level = (in[column / pixelsPerByte] >> shift) & maxLevel;
            *out++ = static_cast<unsigned char>(level * 255 / maxLevel);
        }
    }
}

void CoverageBitmap::takeAlpha(const FT_Bitmap& bitmap) {
    constexpr std::size_t bytesPerPixel = 4;  // B, G, R, A
    unsigned char* out = resize(bitmap);
    for (std::uint32_t row = 0; row < bitmap.rows; ++row) {
        const unsigned char* in = rowStart(bitmap, row);
        for (std::uint32_t column = 0; column < bitmap.width; ++column) *out++ = in[column * bytesPerPixel + 3];
    }
}

unsigned char* CoverageBitmap::resize(const FT_Bitmap& bitmap) {
    // Never shrinks: the next glyph of the same size reuses the storage.
    const std::size_t size = static_cast<std::size_t>(bitmap.width) * bitmap.rows;
    if (scratch.size() < size) scratch.resize(size);
    data = scratch.data();
    return scratch.data();
}

}  // namespace nuv::talmo::opengl::text
