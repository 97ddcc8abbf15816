#pragma once

#include <string>
#include <vector>

namespace quillbeck::test {

// One glyph as HarfBuzz's own command-line shaper puts it, in 26.6 fixed point pixels.
struct HbGlyph {
    unsigned index = 0;
    unsigned cluster = 0;
    int offsetX = 0;
    int offsetY = 0;
    int advance = 0;
};

// The glyphs `hb-shape` (libharfbuzz-bin) gives for UTF-8 `text` in the font file at
// `pixelSize`, in visual order, with the font's default features and the direction and
// script it guesses from the text: an independent reference for the layout under test.
std::vector<HbGlyph> hbShape(const std::string& fontPath, unsigned pixelSize, const std::string& text);

}  // namespace quillbeck::test
