#pragma once

#include <cstdint>

namespace nuv::talmo::opengl::text {

// One glyph as shaping gives it, in 26.6 fixed point pixels (1/64 px). Glyphs of a
// right-to-left run come in visual order, as HarfBuzz gives them.
struct ShapedGlyph {
    std::uint32_t face = 0;     // index in the face list: 0 the main face, then the fallbacks
    std::uint32_t index = 0;    // glyph index in that face
    std::uint32_t cluster = 0;  // first code point of the paragraph that the glyph stands for
    std::int32_t advance = 0;   // pen advance
    std::int32_t offsetX = 0;   // from the pen to where the glyph is drawn, x to the right
    std::int32_t offsetY = 0;   // y upwards, as in the font
};

}  // namespace nuv::talmo::opengl::text
