/*
 * Builds the fixtures for the instancing tests: a red or coloured quad mesh covering the whole
 * view, and placement matrices that shrink and move that quad. The tests pass the placements to
 * Mesh::renderInstances.
 */
#include "tests/instancing/InstancingTest.h"

#include <glm/gtc/matrix_transform.hpp>

namespace quillbeck::test {

using nuv::talmo::opengl::Mesh;

// The indexed quad comes from addQuad. The other quad lists its six corners as two triangles that
// share the diagonal from (-1, -1) to (1, 1).
std::shared_ptr<Mesh> makeQuadMesh(glm::vec4 color, bool indexed) {
    auto mesh = std::make_shared<Mesh>("quadMesh", GL_TRIANGLES);
    if (indexed) {
        addQuad(*mesh, {-1.0f, -1.0f}, {1.0f, 1.0f}, color);
    } else {
        for (glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, -1),
                                 glm::vec2(1, 1), glm::vec2(-1, 1)}) {
            mesh->addVertex(coloredVertex({corner, 0.0f}, color));
        }
    }
    // Uploads first and then makes the vertex array, in slot 0 only. Any other slot passed to
    // renderInstances therefore has no vertex array.
    mesh->upload(false);
    mesh->createVertexArray(0);
    return mesh;
}

// Each matrix is a translate times a scale, so a vertex is scaled first and moved after. For
// example, with size 1 and centre (0.5, 0), the quad's x range [-1, 1] becomes [-0.5, 0.5] and
// then [0, 1].
std::vector<glm::mat4> quadPlacements(const std::vector<glm::vec2>& centres, float size) {
    std::vector<glm::mat4> placements;
    for (glm::vec2 centre : centres) {
        const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(centre, 0.0f));
        placements.push_back(glm::scale(moved, glm::vec3(size * 0.5f)));
    }
    return placements;
}

}  // namespace quillbeck::test
