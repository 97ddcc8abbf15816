/*
 * Scene objects keep their meshes in drawing order plus a name map for lookup, and draw them under
 * matrices built from a model matrix, a position and a scale. render() uses the full world matrix,
 * while renderInstances() gives the meshes only the position-and-scale part and lets each
 * placement take the model matrix's place.
 */
#include "opengl/Object.h"

#include "opengl/gl/PolygonModeScope.h"

#include <glm/gtc/matrix_transform.hpp>

namespace nuv::talmo::opengl {

Object::Object(std::string name) : name(std::move(name)) {}

void Object::init() {}

void Object::render() {
    const glm::mat4 model = worldMatrix();
    // The wireframe flag decides whether GL_LINE is applied at all; the scope puts the caller's
    // mode back when render returns.
    const gl::PolygonModeScope polygonMode(wireframe, GL_LINE);
    for (const std::shared_ptr<Mesh>& mesh : meshes) {
        if (mesh) mesh->render(model, 0);
    }
}

void Object::renderInstances(const std::vector<glm::mat4>& placements) {
    const glm::mat4 local = localMatrix();
    const gl::PolygonModeScope polygonMode(wireframe, GL_LINE);
    for (const std::shared_ptr<Mesh>& mesh : meshes) {
        if (mesh) mesh->renderInstances(placements, 0, local);
    }
}

glm::mat4 Object::worldMatrix() const {
    const glm::mat4 scaling = glm::scale(glm::mat4(1.0f), scale);
    const glm::mat4 translation = glm::translate(glm::mat4(1.0f), position);
    // Scale applies first, then the translation, then the model matrix: with an identity matrix,
    // position (5,0,0) and scale 2, the point (1,0,0) lands at (7,0,0).
    return (matrix * translation) * scaling;
}

glm::mat4 Object::localMatrix() const {
    const glm::mat4 scaling = glm::scale(glm::mat4(1.0f), scale);
    const glm::mat4 translation = glm::translate(glm::mat4(1.0f), position);
    return translation * scaling;
}

std::shared_ptr<Mesh> Object::addMesh(std::string name, GLenum mode) {
    auto mesh = std::make_shared<Mesh>(name, mode);
    // A repeated name replaces only the map entry; the earlier mesh stays in meshes and is still
    // drawn.
    meshMap[name] = mesh;
    meshes.push_back(mesh);
    return mesh;
}

std::shared_ptr<Mesh> Object::findMesh(const std::string& name) const {
    const auto found = meshMap.find(name);
    return found == meshMap.end() ? nullptr : found->second;
}

void Object::setModelMatrix(glm::mat4 matrix) { this->matrix = matrix; }
void Object::setPosition(glm::vec3 position) { this->position = position; }
void Object::setScale(glm::vec3 scale) { this->scale = scale; }
void Object::setWireframe(bool enabled) { wireframe = enabled; }

}  // namespace nuv::talmo::opengl
