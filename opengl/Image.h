#pragma once

#include <cstdint>
#include <vector>

namespace nuv::talmo::opengl {

// Pixels in memory: RGBA8, 4 bytes a pixel, rows top to bottom with no padding, so that
// pixel (x, y) from the top-left starts at byte 4 * (y * width + x). An empty image has
// width and height 0 and no bytes.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace nuv::talmo::opengl
