#pragma once

#include <cstdint>

namespace nuv::talmo::opengl::text {

// Where a rasterised glyph lies in its glyph page and how it sits on the pen, in whole
// pixels. Row `y` of the page holds the bitmap's top row. `texture` is the name the page was
// given when it was opened (GlyphCache::PageNamer): the text overlay names each page after
// the GL texture that mirrors it.
struct Glyph {
    std::uint32_t texture = 0;    // name of the page that holds the bitmap
    std::uint32_t x = 0;          // left column of the bitmap, texels
    std::uint32_t y = 0;          // top row of the bitmap, texels
    std::uint32_t advance = 0;    // pen advance, pixels
    std::uint32_t cellWidth = 0;  // atlas columns taken: the 8-bit row (width bytes) plus one empty column
    std::uint32_t width = 0;      // bitmap width, pixels
    std::uint32_t height = 0;     // bitmap height, pixels
    std::int32_t bearingX = 0;    // pen to the bitmap's left edge, pixels
    std::int32_t bearingY = 0;    // baseline up to the bitmap's top edge, pixels
};

static_assert(sizeof(Glyph) == 9 * 4, "Glyph must be nine 32-bit fields");

}  // namespace nuv::talmo::opengl::text
