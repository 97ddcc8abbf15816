#include "opengl/Mesh.h"

#include "opengl/ShaderScope.h"

#include <glm/gtc/matrix_transform.hpp>

#include <iostream>

namespace nuv::talmo::opengl {

namespace {

constexpr GLuint attributeCount = 4;

struct AttributeFormat {
    GLint components;
    std::size_t offset;
};

constexpr AttributeFormat attributeFormats[attributeCount] = {
    {3, offsetof(Vertex, coord)},
    {4, offsetof(Vertex, color)},
    {3, offsetof(Vertex, normal)},
    {2, offsetof(Vertex, uv)},
};

}  // namespace

Mesh::Mesh(std::string name, GLenum mode) : name(std::move(name)), mode(mode) {}

Mesh::~Mesh() {
    if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
    if (indexBuffer != 0) glDeleteBuffers(1, &indexBuffer);
    if (!vertexArrays.empty()) {
        glDeleteVertexArrays(static_cast<GLsizei>(vertexArrays.size()), vertexArrays.data());
        vertexArrays.clear();
    }
}

std::size_t Mesh::addVertex(Vertex vertex) {
    vertices.push_back(vertex);
    return vertices.size() - 1;
}

void Mesh::addIndices(GLuint i0, GLuint i1, GLuint i2, GLuint i3) {
    indices.insert(indices.end(), {i0, i1, i2, i3});
    indexed = true;
}

void Mesh::addIndices(GLuint i0, GLuint i1, GLuint i2) {
    indices.insert(indices.end(), {i0, i1, i2});
    indexed = true;
}

void Mesh::addIndices(GLuint i0, GLuint i1) {
    indices.insert(indices.end(), {i0, i1});
    indexed = true;
}

void Mesh::addIndices(GLuint i0) {
    indices.push_back(i0);
    indexed = true;
}

void Mesh::upload(bool release) {
    if (vertexBuffer == 0) glGenBuffers(1, &vertexBuffer);
    vertexCount = static_cast<std::uint32_t>(vertices.size());
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    if (indexed) {
        if (indexBuffer == 0) glGenBuffers(1, &indexBuffer);
        indexCount = static_cast<std::uint32_t>(indices.size());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(GLuint)),
                     indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (release) {
        vertices.clear();
        indices.clear();
    }
}

GLuint Mesh::vertexBufferId() const {
    return vertexBuffer;
}

GLuint Mesh::createVertexArray(ContextId contextId) {
    if (vertexArrays.size() < contextId + std::size_t{1}) vertexArrays.resize(contextId + std::size_t{1}, 0);
    GLuint& vertexArray = vertexArrays[contextId];
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    for (GLuint location = 0; location < attributeCount; ++location) {
        const AttributeFormat& format = attributeFormats[location];
        glVertexAttribPointer(location, format.components, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(format.offset));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBindVertexArray(0);
    return vertexArray;
}

glm::mat4 Mesh::modelMatrix(const glm::mat4& parent) const {
    const glm::mat4 translation = glm::translate(glm::mat4(1.0f), position);
    const glm::mat4 scaling = glm::scale(glm::mat4(1.0f), scale);
    return parent * matrix * translation * scaling;
}

void Mesh::render(glm::mat4 parent, ContextId contextId) const {
    if (indexed) {
        draw(parent, contextId, 0, indexCount);
    } else {
        draw(parent, contextId, 0, vertexCount);
    }
}

void Mesh::renderIndexRange(glm::mat4 parent, ContextId contextId, std::uint32_t first, std::uint32_t count) const {
    if (!indexed) return;
    draw(parent, contextId, first, count);
}

// Draws `count` indices (or vertices, for a mesh without indices) from `first` on.
void Mesh::draw(const glm::mat4& parent, ContextId contextId, std::uint32_t first, std::uint32_t count) const {
    if (!visible) return;
    if (!shader) {
        std::cerr << "Shader is not set. (" << name << ")" << std::endl;
        return;
    }
    if (contextId >= vertexArrays.size()) {
        std::cerr << "Invalid context id[" << contextId << " >= " << vertexArrays.size() << "]. (" << name
                  << ")" << std::endl;
        return;
    }
    const GLuint vertexArray = vertexArrays[contextId];
    // A slot below a created one holds no vertex array; a core context has nothing to draw
    // from then, and would only raise GL_INVALID_OPERATION.
    if (vertexArray == 0) return;
    shader->setUniform(Shader::uniformModel, false, modelMatrix(parent));

    ShaderScope scope(shader);
    glBindVertexArray(vertexArray);
    enableAttributes(vertexArray);
    if (indexed) {
        glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(std::size_t{first} * sizeof(GLuint)));
    } else {
        glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
    }
    disableAttributes(vertexArray);
    glBindVertexArray(0);
}

bool Mesh::usesDirectStateAccess() const {
    return directStateAccess && glEnableVertexArrayAttrib != nullptr && glDisableVertexArrayAttrib != nullptr;
}

// Both paths act on the vertex array bound by render(); the 4.3 calls need it bound.
void Mesh::enableAttributes(GLuint vertexArray) const {
    const bool dsa = usesDirectStateAccess();
    for (GLuint location = 0; location < attributeCount; ++location) {
        if (dsa) {
            glEnableVertexArrayAttrib(vertexArray, location);
        } else {
            glEnableVertexAttribArray(location);
        }
    }
}

void Mesh::disableAttributes(GLuint vertexArray) const {
    const bool dsa = usesDirectStateAccess();
    for (GLuint location = 0; location < attributeCount; ++location) {
        if (dsa) {
            glDisableVertexArrayAttrib(vertexArray, location);
        } else {
            glDisableVertexAttribArray(location);
        }
    }
}

void Mesh::setShader(std::shared_ptr<Shader> shader) { this->shader = shader; }
void Mesh::setPosition(glm::vec3 position) { this->position = position; }
void Mesh::setScale(glm::vec3 scale) { this->scale = scale; }
void Mesh::setMatrix(const glm::mat4& matrix) { this->matrix = matrix; }
void Mesh::setVisible(bool visible) { this->visible = visible; }
void Mesh::setDirectStateAccess(bool enabled) { directStateAccess = enabled; }

}  // namespace nuv::talmo::opengl
