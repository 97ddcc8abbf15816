#pragma once

#include <glm/glm.hpp>

#include <cstddef>

namespace nuv::talmo::opengl {

// One interleaved vertex, 48 bytes; attribute locations 0 to 3 in field order.
struct Vertex {
    glm::vec3 coord;
    glm::vec4 color;
    glm::vec3 normal;
    glm::vec2 uv;
};

static_assert(sizeof(Vertex) == 48, "Vertex must be 12 tightly packed floats");
static_assert(offsetof(Vertex, coord) == 0);
static_assert(offsetof(Vertex, color) == 12);
static_assert(offsetof(Vertex, normal) == 28);
static_assert(offsetof(Vertex, uv) == 40);

}  // namespace nuv::talmo::opengl
