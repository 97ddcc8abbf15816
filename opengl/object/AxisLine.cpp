/*
 * Builds the three axis lines as one GL_LINES mesh of six vertices, a pair per entry of `axes`,
 * uploads it and sets up its vertex array. setShader then gives a vertex-colour shader to the
 * meshes that exist at the time of the call.
 */
#include "opengl/object/AxisLine.h"

namespace nuv::talmo::opengl::object {

namespace {

struct Axis {
    glm::vec3 end;
    glm::vec4 color;
};

constexpr Axis axes[] = {
    {{AxisLine::length, 0, 0}, {1, 0, 0, 1}},
    {{0, AxisLine::length, 0}, {0, 1, 0, 1}},
    {{0, 0, AxisLine::length}, {0, 0, 1, 1}},
};

}  // namespace

AxisLine::AxisLine() : Object("AxisLine") {}

void AxisLine::init() {
    std::shared_ptr<Mesh> mesh = addMesh("axisLineMesh", GL_LINES);
    // `index` is the first vertex of the current pair, so the pairs are (0, 1), (2, 3) and (4, 5).
    GLuint index = 0;
    for (const Axis& axis : axes) {
        mesh->addVertex({glm::vec3(0.0f), axis.color, glm::vec3(0.0f), glm::vec2(0.0f)});
        mesh->addVertex({axis.end, axis.color, glm::vec3(0.0f), glm::vec2(0.0f)});
        mesh->addIndices(index, index + 1);
        index += 2;
    }
    mesh->upload(false);
    mesh->createVertexArray(0);
}

void AxisLine::setShader(std::shared_ptr<shader::VertexColorShader> shader) {
    for (const std::shared_ptr<Mesh>& mesh : meshes) mesh->setShader(shader);
}

}  // namespace nuv::talmo::opengl::object
