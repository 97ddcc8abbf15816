#include "opengl/object/Cube.h"

namespace nuv::talmo::opengl::object {

namespace {

struct Corner {
    glm::vec3 coord;
    glm::vec3 color;
};

// Index bit 0: x = 1, bit 1: z = -1, bit 2: y = -1; the colour is (bit 2, bit 1, bit 0).
constexpr Corner corners[] = {
    {{-1, 1, 1}, {0, 0, 0}},   {{1, 1, 1}, {0, 0, 1}},   {{-1, 1, -1}, {0, 1, 0}},
    {{1, 1, -1}, {0, 1, 1}},   {{-1, -1, 1}, {1, 0, 0}}, {{1, -1, 1}, {1, 0, 1}},
    {{-1, -1, -1}, {1, 1, 0}}, {{1, -1, -1}, {1, 1, 1}},
};

// Counter-clockwise seen from outside; two per face: y = 1, z = -1, x = 1, x = -1, z = 1,
// y = -1.
constexpr GLuint triangles[][3] = {
    {0, 1, 2}, {2, 1, 3}, {2, 3, 6}, {6, 3, 7}, {3, 1, 7}, {7, 1, 5},
    {0, 2, 4}, {4, 2, 6}, {1, 0, 5}, {5, 0, 4}, {5, 4, 7}, {7, 4, 6},
};

}  // namespace

Cube::Cube() : Object("Cube") {}

void Cube::init() {
    std::shared_ptr<Mesh> mesh = addMesh("cubeMesh", GL_TRIANGLES);
    for (const Corner& corner : corners) {
        mesh->addVertex({corner.coord, glm::vec4(corner.color, 1.0f), glm::vec3(0.0f), glm::vec2(0.0f)});
    }
    for (const auto& triangle : triangles) mesh->addIndices(triangle[0], triangle[1], triangle[2]);
    mesh->upload(false);
    mesh->createVertexArray(0);
}

void Cube::setShader(std::shared_ptr<shader::VertexColorShader> shader) {
    for (const std::shared_ptr<Mesh>& mesh : meshes) mesh->setShader(shader);
}

}  // namespace nuv::talmo::opengl::object
