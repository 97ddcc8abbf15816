#pragma once

#include "opengl/Mesh.h"
#include "opengl/Vertex.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/support/OffscreenTest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillbeck::test {

// Scene tests draw into the offscreen target with the depth test off.
using SceneTest = OffscreenTest;

// A built VertexColorShader with the given camera uniforms set.
std::shared_ptr<nuv::talmo::opengl::shader::VertexColorShader> makeVertexColorShader(
    const glm::mat4& projection = glm::mat4(1.0f), const glm::mat4& view = glm::mat4(1.0f));

nuv::talmo::opengl::Vertex coloredVertex(glm::vec3 coord, glm::vec4 color);

// Two triangles over four vertices covering [min, max] in the z = 0 plane.
void addQuad(nuv::talmo::opengl::Mesh& mesh, glm::vec2 min, glm::vec2 max, glm::vec4 color);

// Pixel at a normalised device position in the target.
glm::u8vec4 readAtNdc(float x, float y);

// Number of pixels whose alpha is not zero.
int countCovered(const std::vector<glm::u8vec4>& pixels);

// Largest difference of any channel of any pixel between two equally sized images.
int largestDifference(const std::vector<glm::u8vec4>& a, const std::vector<glm::u8vec4>& b);


}  // namespace quillbeck::test
