/*
 * Moves geometry from CPU arrays into GL buffers, builds one vertex array per ContextId slot over
 * those buffers, and draws through them. upload() fills the buffers through fillBuffer(), which
 * reuses, grows or trims their storage, and it sets drawable from the index range check.
 * createVertexArray() records in vertexArrayBuffers which buffer pair each slot was built over, so
 * isVertexArrayCurrent() can report a stale slot. Every draw goes through vertexArrayToDraw() for
 * its checks, sets the cached model uniform, enables attributes 0 to 3 only around the draw call,
 * then unbinds the vertex array.
 */
#include "opengl/Mesh.h"

#include "opengl/Messages.h"
#include "opengl/GlContext.h"
#include "opengl/ShaderScope.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <optional>

namespace nuv::talmo::opengl {

namespace {

// Locations 0 to 3 hold the per-vertex data, leaving 4 to 7 free for InstanceBuffer's matrix.
constexpr GLuint attributeCount = 4;

struct AttributeFormat {
    GLint components;
    std::size_t offset;
};

// Each entry's index is its attribute location. All entries are float data interleaved in one
// Vertex stride.
constexpr AttributeFormat attributeFormats[attributeCount] = {
    {3, offsetof(Vertex, coord)},
    {4, offsetof(Vertex, color)},
    {3, offsetof(Vertex, normal)},
    {2, offsetof(Vertex, uv)},
};

}  // namespace

Mesh::Mesh(std::string name, GLenum mode) : name(std::move(name)), mode(mode) {}

Mesh::~Mesh() {
    // A mesh that never reached the GL makes no GL call, with or without a context.
    if (!ownsNames()) return;
    const std::string what = "Mesh \"" + name + "\"";
    // The single glDeleteVertexArrays call also receives unused zero slots, which GL ignores.
    if (!owner.release(what.c_str())) return;
    if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
    if (indexBuffer != 0) glDeleteBuffers(1, &indexBuffer);
    glDeleteVertexArrays(static_cast<GLsizei>(vertexArrays.size()), vertexArrays.data());
}

bool Mesh::ownsNames() const {
    return vertexBuffer != 0 || indexBuffer != 0 ||
           std::any_of(vertexArrays.begin(), vertexArrays.end(), [](GLuint name) { return name != 0; });
}

std::size_t Mesh::addVertex(Vertex vertex) {
    vertices.push_back(vertex);
    // The returned index is what addIndices expects: the third vertex added returns 2.
    return vertices.size() - 1;
}

void Mesh::addIndices(GLuint i0, GLuint i1, GLuint i2, GLuint i3) {
    indices.insert(indices.end(), {i0, i1, i2, i3});
    // Once set, indexed stays true through later uploads; in the shown code only setVertices
    // clears it.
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
    owner.record(GlContext::require("Mesh::upload"));
    // The counts are kept separately because release may empty the arrays while draws still need
    // the sizes.
    vertexCount = static_cast<std::uint32_t>(vertices.size());
    fillBuffer(GL_ARRAY_BUFFER, vertexBuffer, vertexBufferBytes, vertexBufferTrim, vertices.data(),
               vertexCount * sizeof(Vertex));
    // An upload without indices leaves indexBuffer and indexCount untouched.
    if (indexed) {
        indexCount = static_cast<std::uint32_t>(indices.size());
        fillBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer, indexBufferBytes, indexBufferTrim, indices.data(),
                   indexCount * sizeof(GLuint));
    }
    // No driver has to survive a draw that reads past the vertex buffer.
    drawable = indicesInRange();
    // Releasing happens after the range check, because that check reads the arrays.
    if (release) releaseArrays();
}

bool Mesh::indicesInRange() const {
    if (!indexed) return true;
    // An index equal to the vertex count is already outside: with 3 vertices, index 3 fails.
    const auto outside = std::find_if(indices.begin(), indices.end(),
                                      [count = vertices.size()](GLuint index) { return index >= count; });
    if (outside == indices.end()) return true;
    MessageLine() << "Index " << *outside << " out of range (" << vertices.size() << " vertices). (" << name << ")"
             ;
    return false;
}

// Writes `bytes` of `data` into the buffer, creating it with exactly that storage on first
// use. Later data that fits is written in place; larger data grows the storage
// geometrically, so a buffer refilled every frame settles at one size.
void Mesh::fillBuffer(GLenum target, GLuint& buffer, std::size_t& storageBytes, CapacityTrim& trim,
                      const void* data, std::size_t bytes) {
    // A new buffer gets exactly the bytes given, with the data attached and the static usage hint.
    const bool created = buffer == 0;
    if (created) glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    // Every fill is recorded, creation included, so the trim sees each upload's size. A returned
    // size means the storage should be reset to it.
    const std::optional<std::size_t> trimmed = trim.record(storageBytes, bytes);
    if (created) {
        glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
        storageBytes = bytes;
    } else if (bytes > storageBytes || trimmed) {
        // A refilled buffer is dynamic data.
        storageBytes = trimmed ? *trimmed : std::max(bytes, storageBytes * bufferGrowthFactor);
        glBufferData(target, static_cast<GLsizeiptr>(storageBytes), nullptr, GL_DYNAMIC_DRAW);
        // A zero-byte upload only reallocates the storage and writes nothing.
        if (bytes > 0) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    } else if (bytes > 0) {
        glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    }
    glBindBuffer(target, 0);
}

// Keeps the capacity for the next refill of about the same size; gives back what a rare
// large upload left behind.
void Mesh::releaseArrays() {
    // clear() keeps the capacity, and trimEmptied then weighs that capacity against the count just
    // uploaded.
    vertices.clear();
    indices.clear();
    verticesTrim.trimEmptied(vertices, vertexCount);
    indicesTrim.trimEmptied(indices, indexCount);
}

GLuint Mesh::vertexBufferId() const {
    return vertexBuffer;
}

GLuint Mesh::createVertexArray(ContextId contextId) {
    owner.record(GlContext::require("Mesh::createVertexArray"));
    // Slots only grow. For example, contextId 2 on an empty mesh gives 3 slots, and slots 0 and 1
    // stay 0.
    const std::size_t slots = std::max(vertexArrays.size(), contextId + std::size_t{1});
    vertexArrays.resize(slots, 0);
    vertexArrayBuffers.resize(slots, BufferPair{0, 0});
    vertexArrayBuffers[contextId] = {vertexBuffer, indexBuffer};
    GLuint& vertexArray = vertexArrays[contextId];
    // Rebuilding a slot deletes its old array first, so a slot never holds two names.
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    // glVertexAttribPointer captures the bound array buffer. The element buffer binding is stored
    // in the vertex array only while it is bound, hence the bind before glBindVertexArray(0).
    // Attributes are enabled per draw, not here.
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

bool Mesh::isVertexArrayCurrent(ContextId contextId) const {
    if (contextId >= vertexArrays.size() || contextId >= vertexArrayBuffers.size()) return false;
    const BufferPair& built = vertexArrayBuffers[contextId];
    // A slot is stale when either buffer name changed since it was built.
    return vertexArrays[contextId] != 0 && built.vertexBuffer == vertexBuffer && built.indexBuffer == indexBuffer;
}

glm::mat4 Mesh::modelMatrix(const glm::mat4& parent) const {
    const glm::mat4 translation = glm::translate(glm::mat4(1.0f), position);
    const glm::mat4 scaling = glm::scale(glm::mat4(1.0f), scale);
    // Applied to a vertex, scale comes first, then translation, then matrix, then parent.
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
    // A non-indexed mesh ignores index ranges entirely.
    if (!indexed) return;
    draw(parent, contextId, first, count);
}

// Draws `count` indices (or vertices, for a mesh without indices) from `first` on.
void Mesh::draw(const glm::mat4& parent, ContextId contextId, std::uint32_t first, std::uint32_t count) const {
    const GLuint vertexArray = vertexArrayToDraw(contextId);
    if (vertexArray == 0) return;
    // modelLocation() can throw on a missing uniform, which leaves before anything is bound or
    // drawn.
    shader->setUniform(modelLocation(), 1, false, modelMatrix(parent));

    ShaderScope scope(*shader);
    glBindVertexArray(vertexArray);
    enableAttributes(vertexArray);
    if (indexed) {
        // The offset is in bytes: first = 6 starts at byte 24.
        glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(std::size_t{first} * sizeof(GLuint)));
    } else {
        glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
    }
    // Attributes stay enabled only for the duration of the draw, so other draws find them off.
    disableAttributes(vertexArray);
    glBindVertexArray(0);
}

GLuint Mesh::vertexArrayToDraw(ContextId contextId) const {
    // An invisible mesh returns silently, with no message.
    if (!visible) return 0;
    if (!shader) {
        MessageLine() << "Shader is not set. (" << name << ")";
        return 0;
    }
    if (contextId >= vertexArrays.size()) {
        MessageLine() << "Invalid context id[" << contextId << " >= " << vertexArrays.size() << "]. (" << name
                  << ")";
        return 0;
    }
    // A slot below a created one holds no vertex array; a core context has nothing to draw
    // from then, and would only raise GL_INVALID_OPERATION.
    return drawable ? vertexArrays[contextId] : 0;
}

// Looked up again only after the shader was rebuilt, or replaced by another shader: either
// gives a new build generation.
GLint Mesh::modelLocation() const {
    const std::uint64_t generation = shader->buildGeneration();
    // Generation 0 is never trusted as cached, so it looks the uniform up on every draw.
    if (generation == 0 || generation != modelLocationGeneration) {
        cachedModelLocation = shader->uniformLocation(Shader::uniformModel);
        modelLocationGeneration = generation;
    }
    return cachedModelLocation;
}

bool Mesh::usesDirectStateAccess() const {
    // Both pointers must be loaded, because the driver may lack the 4.5 entry points even when the
    // flag is set.
    return directStateAccess && glEnableVertexArrayAttrib != nullptr && glDisableVertexArrayAttrib != nullptr;
}

// Both paths act on the vertex array bound by render(); the 4.3 calls need it bound.
void Mesh::enableAttributes(GLuint vertexArray) const {
    // The path is chosen once per call, so every location uses the same one.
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
