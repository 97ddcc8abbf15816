#include "opengl/textgl/TargetContents.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace nuv::talmo::opengl::textgl {

void TargetContents::resize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    drawnArea = {};
    onlyUpload = false;
}

void TargetContents::recordUpload(text::TextLayout& layout, glm::vec4 colour) {
    layout.swapQuads(uploadedQuads);
    uploadedColour = colour;
    uploadValid = true;
}

TargetContents::Clear TargetContents::takeClear() {
    Clear clear;
    if (drawnArea.empty()) return clear;
    const std::int64_t textureArea = std::int64_t{width} * height;
    if (drawnArea.area() * partialClearMaxShare <= textureArea) {
        // Layout x runs right to left in the texture, layout y bottom to top.
        clear.extent = Clear::Extent::box;
        clear.box = {width - drawnArea.right, drawnArea.top, drawnArea.right - drawnArea.left,
                     drawnArea.bottom - drawnArea.top};
    } else {
        clear.extent = Clear::Extent::whole;
    }
    drawnArea = {};
    return clear;
}

void TargetContents::recordDraw(const text::TexelRect& covered, bool fromClear) {
    drawnArea.unite(covered);
    onlyUpload = fromClear;
}

std::pair<int, int> TargetContents::pixelSpan(int first, int last, int texels, int origin, int pixels,
                                              bool fromEnd) {
    // The texture repeats: linear filtering at one edge also reads the texels of the other.
    if (first <= 0 || last >= texels) return {origin, origin + pixels};
    const double scale = static_cast<double>(pixels) / texels;  // pixels per texel
    // Linear filtering reads one texel to each side of a sample.
    const double reach = std::ceil(scale) + 1.0;
    double low = first * scale;
    double high = last * scale;
    if (fromEnd) std::tie(low, high) = std::pair(pixels - high, pixels - low);
    const double start = std::max(0.0, std::floor(low) - reach);
    const double end = std::min(static_cast<double>(pixels), std::ceil(high) + reach);
    return {origin + static_cast<int>(start), origin + static_cast<int>(end)};
}

glm::ivec4 TargetContents::overlayBox(glm::ivec4 viewport) const {
    // Layout x runs left to right on screen; layout y downwards, window y upwards.
    const auto [left, right] = pixelSpan(drawnArea.left, drawnArea.right, width, viewport.x, viewport.z, false);
    const auto [bottom, top] = pixelSpan(drawnArea.top, drawnArea.bottom, height, viewport.y, viewport.w, true);
    return {left, bottom, right - left, top - bottom};
}

}  // namespace nuv::talmo::opengl::textgl
