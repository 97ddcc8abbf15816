#pragma once

#include <glm/glm.hpp>

namespace nuv::talmo::opengl::text {

// What TextLayout (and so Text::measureText()) finds for a string laid out from a pen at
// the origin, in layout units (x to the right, y downwards). The rectangle [min, max) is the union of the quads
// that drawText() would draw: one per glyph with pixels, each as large as the glyph's
// bitmap, so it holds every texel the text can touch (a bitmap's edge rows and columns may
// have no coverage). Glyphs without pixels (spaces) only move the pen. Text without such
// glyphs has min = max = (0, 0). For a pen p, drawText() fills [p + min, p + max) and
// returns p + pen.
struct TextBounds {
    glm::vec2 min{0.0f};  // top-left of the rectangle
    glm::vec2 max{0.0f};  // bottom-right, exclusive
    glm::vec2 pen{0.0f};  // the pen after the last character

    bool empty() const { return max.x <= min.x || max.y <= min.y; }
    glm::vec2 size() const { return max - min; }
};

}  // namespace nuv::talmo::opengl::text
