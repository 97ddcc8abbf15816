#pragma once

#include <ostream>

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
