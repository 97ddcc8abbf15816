#pragma once

#include <cstdint>

namespace nuv::talmo::opengl::text {

// FreeType's and HarfBuzz's 26.6 fixed point (64 units a pixel) to whole pixels.

// Rounds towards minus infinity (the arithmetic shift): glyph metrics, as FreeType's own
// whole-pixel values are taken.
constexpr std::int32_t floorPixels(std::int64_t value) {
    return static_cast<std::int32_t>(value >> 6);
}

// Rounds to the nearest pixel, halves up: shaped positions, each rounded once.
constexpr std::int32_t roundPixels(std::int64_t value) {
    return static_cast<std::int32_t>((value + 32) >> 6);
}

}  // namespace nuv::talmo::opengl::text
