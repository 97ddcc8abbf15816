/*
 * Rasterises each code with FreeType and copies its bitmap into 1024 x 1024 byte pages, packing
 * glyphs left to right in rows and starting a new page when a row would overflow the bottom.
 */
#include "bench/GlyphsIntoMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quillbeck::bench {

void renderGlyphsIntoMemory(FT_Face face, unsigned pixelSize, const std::vector<char32_t>& codes) {
    constexpr std::size_t side = 1024;  // bytes per side of a page, as the text atlas's
    FT_Set_Pixel_Sizes(face, 0, pixelSize);
    std::vector<std::vector<unsigned char>> pages(1, std::vector<unsigned char>(side * side));
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t rowHeight = 0;
    for (char32_t code : codes) {
        FT_Load_Char(face, code, FT_LOAD_RENDER);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        // The +1 keeps one blank byte column after each glyph; e.g. x = 1010 with a 14 px glyph
        // gives 1025 > 1024, so it wraps.
        if (x + bitmap.width + 1 > side) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        if (y + bitmap.rows > side) {
            // The new page becomes back(), which later copies write into.
            pages.emplace_back(side * side);
            x = y = rowHeight = 0;
        }
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            std::memcpy(&pages.back()[(y + row) * side + x], bitmap.buffer + row * bitmap.pitch, bitmap.width);
        }
        x += bitmap.width + 1;
        rowHeight = std::max<std::size_t>(rowHeight, bitmap.rows);
    }
    // Keeps the copies from being optimised away.
    benchmark::DoNotOptimize(pages.back().data());
}

}  // namespace quillbeck::bench
