#pragma once

#include <cstdint>
#include <vector>

namespace nuv::talmo::opengl::text {

// Resizes glyph bitmaps (rows top first, no padding, `channels` bytes per pixel) by area
// averaging: each new pixel is the mean of the source area it covers, weighted by how much
// of each source pixel lies in it. Premultiplied colour stays premultiplied. Used to bring
// a bitmap strike to a size the font has no strike for.
//
// Keeps its buffer between calls: in steady state a call allocates nothing.
class BitmapResampler {
public:
    // `pixels` resized from width x rows to newWidth x newRows; valid until the next call.
    const std::vector<std::uint8_t>& resample(const std::uint8_t* pixels, unsigned width, unsigned rows,
                                              unsigned channels, unsigned newWidth, unsigned newRows);

private:
    std::vector<float> rowSums;  // one source row's area, scaled horizontally
    std::vector<float> sums;     // the new bitmap before rounding
    std::vector<std::uint8_t> result;
};

}  // namespace nuv::talmo::opengl::text
