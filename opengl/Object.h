#pragma once

#include "opengl/Mesh.h"

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nuv::talmo::opengl {

// Base of every scene object: named meshes drawn in the order they were added, under one
// model matrix. Subclasses create their meshes in init(), once the GL context is current.
//
// Ownership: objects may be held and deleted through a pointer to Object; the meshes go
// with the object unless shared elsewhere.
class Object {
public:
    explicit Object(std::string name);
    virtual ~Object() = default;

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual void init();
    // Draws every mesh with ContextId 0, skipping null entries. The caller sets "matView"
    // and "matProjection" on the meshes' shaders first.
    virtual void render();
    // Draws every mesh once per placement, each in one instanced draw call: the picture of
    // setModelMatrix(p) and render() for every p of `placements`, with position and scale
    // applied as render() applies them. The meshes' shaders need a per-instance model matrix
    // (Mesh::renderInstances). The object's own model matrix is not used.
    void renderInstances(const std::vector<glm::mat4>& placements);

    const glm::mat4& modelMatrix() const { return matrix; }
    void setModelMatrix(glm::mat4 matrix);
    void setPosition(glm::vec3 position);
    void setScale(glm::vec3 scale);
    // Draws the meshes' polygons as their edges (lines and points are drawn as they are);
    // the caller's polygon mode is put back after each render() and renderInstances().
    // Text, an overlay drawn by its own render(), is not affected.
    void setWireframe(bool enabled);
    bool isWireframe() const { return wireframe; }

    const std::string& getName() const { return name; }
    glm::vec3 getPosition() const { return position; }
    glm::vec3 getScale() const { return scale; }
    const std::vector<std::shared_ptr<Mesh>>& getMeshes() const { return meshes; }
    // The mesh last added under `name`, or null.
    std::shared_ptr<Mesh> findMesh(const std::string& name) const;

protected:
    // Creates an empty mesh, registers it under `name` (replacing an earlier one in the
    // map) and appends it to the drawing order.
    std::shared_ptr<Mesh> addMesh(std::string name, GLenum mode);
    // (matrix x T(position)) x S(scale)
    glm::mat4 worldMatrix() const;
    // T(position) x S(scale)
    glm::mat4 localMatrix() const;

    std::string name;
    std::map<std::string, std::shared_ptr<Mesh>> meshMap;
    std::vector<std::shared_ptr<Mesh>> meshes;
    glm::mat4 matrix{1.0f};
    glm::vec3 position{0.0f};
    glm::vec3 scale{1.0f};
    bool wireframe = false;
};

}  // namespace nuv::talmo::opengl
