#pragma once

#include <algorithm>
#include <cstdint>

namespace nuv::talmo::opengl::text {

// A rectangle of whole texels of the text overlay's offscreen texture, in layout
// orientation: origin at the top-left, x to the right, y downwards. `right` and `bottom`
// are exclusive; a rectangle without area is empty.
struct TexelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    std::int64_t area() const {
        return empty() ? 0 : std::int64_t{right - left} * std::int64_t{bottom - top};
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    void unite(const TexelRect& other) {
        if (other.empty()) return;
        if (empty()) {
            *this = other;
            return;
        }
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
    }
};

}  // namespace nuv::talmo::opengl::text
