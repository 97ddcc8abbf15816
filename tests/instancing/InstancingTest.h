#pragma once

#include "opengl/Mesh.h"
#include "tests/scene/SceneTest.h"

#include <glm/glm.hpp>

#include <memory>
#include <vector>

namespace quillbeck::test {

// Instanced draws into the offscreen target.
using InstancingTest = SceneTest;

// A mesh of one quad over [-1, 1] in the z = 0 plane, indexed or not, uploaded, with a
// vertex array in slot 0 and no shader.
std::shared_ptr<nuv::talmo::opengl::Mesh> makeQuadMesh(glm::vec4 color, bool indexed = true);

// Matrices that shrink the unit quad to `size` and move it to each centre (normalised device
// coordinates under an identity camera).
std::vector<glm::mat4> quadPlacements(const std::vector<glm::vec2>& centres, float size);

}  // namespace quillbeck::test
