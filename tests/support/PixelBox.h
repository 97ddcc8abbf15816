#pragma once

#include <glm/glm.hpp>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <vector>

// A rectangle of whole pixels, [left, right) x [top, bottom); empty when all are 0.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool operator==(const PixelBox& other) const {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
    bool contains(const PixelBox& other) const {
        return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
    }
};

inline std::ostream& operator<<(std::ostream& out, const PixelBox& box) {
    return out << "[" << box.left << ", " << box.top << ") to [" << box.right << ", " << box.bottom << ")";
}

// The box of the pixels that are not black in `pixels`, a width x height picture whose rows
// run bottom to top (as glReadPixels gives them); empty when all are black.
inline PixelBox inkOf(const std::vector<glm::u8vec4>& pixels, int width, int height) {
    PixelBox box{width, height, 0, 0};
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const glm::u8vec4 pixel = pixels[static_cast<std::size_t>(row * width + column)];
            if (pixel.r == 0 && pixel.g == 0 && pixel.b == 0) continue;
            const int top = height - 1 - row;
            box = {std::min(box.left, column), std::min(box.top, top), std::max(box.right, column + 1),
                   std::max(box.bottom, top + 1)};
        }
    }
    return box.right == 0 ? PixelBox{} : box;
}
