#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace quillbeck::bench {

// The bare FreeType baseline of the cold-glyph benchmarks: FT_Set_Pixel_Sizes once, then per
// code FT_Load_Char with FT_LOAD_RENDER and the bitmap's rows copied into 1024 x 1024 byte pages
// in memory, packed row by row (a new page when one is full). No glyph cache, no metrics kept.
void renderGlyphsIntoMemory(FT_Face face, unsigned pixelSize, const std::vector<char32_t>& codes);

}  // namespace quillbeck::bench
