#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <cstring>

namespace nuv::talmo::opengl::canvas {

// One recorded Canvas shape as the shaders read it (CanvasShader): three texels of a
// GL_RGBA32UI buffer texture, 48 bytes. The vertex stage makes a quad around the shape from
// it and the fragment stage works the shape's coverage of each pixel out from the same
// numbers, so a shape costs two triangles whatever its kind.
//
//   kind      first               second            size            extra
//   segment   a.xy, b.xy          prev.xy, next.xy  width           -
//   box       topLeft, bottomRight -                corner radius   outline width (0: filled)
//   triangle  a.xy, b.xy          c.xy              -               -
//   image     topLeft, bottomRight -                -               -
//
// A segment's ends are square unless `roundStart` / `roundEnd` is set: then the segment
// meets the one from `prev` to a (or from b to `next`) in a round join, and a pixel closer
// to that neighbour than to this segment is left to the neighbour, so that translucent
// polylines are not drawn twice where segments meet.
struct ShapeRecord {
    enum Kind : std::uint32_t { segment = 0, box = 1, triangle = 2, image = 3 };
    enum Flag : std::uint32_t { roundStart = 1u << 2, roundEnd = 1u << 3 };

    float first[4];
    float second[4];
    float size;
    float extra;
    std::uint32_t rgba;  // straight colour, 8 bits a channel, red in the lowest byte
    std::uint32_t kindAndFlags;
};
static_assert(sizeof(ShapeRecord) == 48, "a shape record is three RGBA32UI texels");

// `colour` (straight alpha, each channel clamped to 0..1) packed as unpackUnorm4x8 reads it.
inline std::uint32_t packColour(glm::vec4 colour) {
    const glm::vec4 clamped = glm::clamp(colour, 0.0f, 1.0f) * 255.0f + 0.5f;
    return static_cast<std::uint32_t>(clamped.r) | static_cast<std::uint32_t>(clamped.g) << 8 |
           static_cast<std::uint32_t>(clamped.b) << 16 | static_cast<std::uint32_t>(clamped.a) << 24;
}

}  // namespace nuv::talmo::opengl::canvas
