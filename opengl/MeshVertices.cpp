// Mesh: replacing the whole geometry in one call, for meshes refilled every frame.

#include "opengl/Mesh.h"

namespace nuv::talmo::opengl {

void Mesh::setVertices(const std::vector<Vertex>& newVertices, const std::vector<GLuint>& newIndices) {
    // assign() reuses the storage the arrays already have.
    vertices.assign(newVertices.begin(), newVertices.end());
    indices.assign(newIndices.begin(), newIndices.end());
    indexed = !indices.empty();
    if (!indexed) indexCount = 0;
    upload(false);
    if (!isVertexArrayCurrent(0)) createVertexArray(0);
}

}  // namespace nuv::talmo::opengl
