/*
 * Helpers shared by the scene tests: one builds a vertex-colour shader with its camera uniforms
 * already set, one appends coloured quads to a mesh, and the rest read pixels back by device
 * position or compare and count pixels in images read from the target. A test usually calls
 * makeVertexColorShader and addQuad first, then uploads and draws the mesh, then checks the result
 * with readAtNdc, countCovered or largestDifference.
 */
#include "tests/scene/SceneTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace quillbeck::test {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::Vertex;
using nuv::talmo::opengl::shader::VertexColorShader;

// build() runs before the two setUniform calls because uniforms belong to the linked program. With
// the default identity matrices, vertex coordinates are device coordinates, so a quad from (-1,
// -1) to (1, 1) covers the whole target.
std::shared_ptr<VertexColorShader> makeVertexColorShader(const glm::mat4& projection, const glm::mat4& view) {
    auto shader = std::make_shared<VertexColorShader>();
    shader->build();
    shader->setUniform(Shader::uniformProjection, false, projection);
    shader->setUniform(Shader::uniformView, false, view);
    return shader;
}

// Only position and colour are set; the third and fourth members are zero.
Vertex coloredVertex(glm::vec3 coord, glm::vec4 color) {
    return Vertex{coord, color, glm::vec3(0.0f), glm::vec2(0.0f)};
}

// The indices are taken relative to the first new vertex, so several quads can share one mesh.
// With min below max the corners run counter-clockwise, and both triangles use the diagonal from
// the min corner (first) to the max corner (first + 2).
void addQuad(Mesh& mesh, glm::vec2 min, glm::vec2 max, glm::vec4 color) {
    const auto first = static_cast<GLuint>(mesh.addVertex(coloredVertex({min.x, min.y, 0.0f}, color)));
    mesh.addVertex(coloredVertex({max.x, min.y, 0.0f}, color));
    mesh.addVertex(coloredVertex({max.x, max.y, 0.0f}, color));
    mesh.addVertex(coloredVertex({min.x, max.y, 0.0f}, color));
    mesh.addIndices(first, first + 1, first + 2);
    mesh.addIndices(first, first + 2, first + 3);
}

// Maps [-1, 1) onto pixel indices and truncates. With a target of 128, x = 0.5 gives (1.5) * 64 =
// 96. x = 1.0 would give targetSize itself, so callers keep both coordinates below 1.
glm::u8vec4 readAtNdc(float x, float y) {
    const float half = static_cast<float>(SceneTest::targetSize) * 0.5f;
    return readPixel(static_cast<int>((x + 1.0f) * half), static_cast<int>((y + 1.0f) * half));
}

// Only alpha is checked, so a written pixel of any colour counts as long as its alpha is not zero.
int countCovered(const std::vector<glm::u8vec4>& pixels) {
    return static_cast<int>(
        std::count_if(pixels.begin(), pixels.end(), [](glm::u8vec4 pixel) { return pixel.a != 0; }));
}

int largestDifference(const std::vector<glm::u8vec4>& a, const std::vector<glm::u8vec4>& b) {
    // 256 is one more than the largest possible channel difference (255), so images of different
    // sizes fail against any tolerance a caller can pass.
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int channel = 0; channel < 4; ++channel) {
            largest = std::max(largest, std::abs(int(a[i][channel]) - int(b[i][channel])));
        }
    }
    return largest;
}

}  // namespace quillbeck::test
