#pragma once

#include <cstdint>

namespace nuv::talmo::opengl::text {

// A glyph of laid-out text: which glyph, and where its origin lies in whole pixels, each
// position rounded once from 26.6 fixed point so that no error adds up along a line.
struct PositionedGlyph {
    std::uint32_t face = 0;   // index in the face list: 0 the main face, then the fallbacks
    std::uint32_t index = 0;  // glyph index in that face
    std::int32_t x = 0;       // from the box's left edge to the glyph's origin
    std::int32_t y = 0;       // from the baseline up to the glyph's origin
};

// One line of laid-out text: its glyphs in visual order, left to right, and the span its
// pens cover from the box's left edge, in 26.6 fixed point, spaces at its end left out.
struct LaidLine {
    std::uint32_t firstGlyph = 0;
    std::uint32_t glyphCount = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
};

}  // namespace nuv::talmo::opengl::text
