#pragma once

#include <glm/glm.hpp>

namespace nuv::talmo::opengl {

// An axis-aligned box. An empty model has min = max = (0, 0, 0).
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};

    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
};

}  // namespace nuv::talmo::opengl
