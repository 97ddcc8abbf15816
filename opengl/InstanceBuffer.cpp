/*
 * Streams per-instance model matrices into a single GL array buffer and exposes them to the bound
 * vertex array as four vec4 inputs, one matrix column each, advancing once per instance. attach()
 * records the owning context the first time, creates the buffer name once, refills it through
 * fill(), then sets the attribute pointers. fill() reallocates only when the data outgrows the
 * storage or CapacityTrim asks for a shrink. detach() and useIdentityWithoutInstances() touch only
 * attribute state, never the buffer.
 */
#include "opengl/InstanceBuffer.h"

#include "opengl/GlContext.h"

#include <algorithm>
#include <optional>

namespace nuv::talmo::opengl {

InstanceBuffer::~InstanceBuffer() {
    // A zero name means attach() never ran, so there is nothing to delete even when release allows
    // it.
    if (owner.release("Instance buffer") && buffer != 0) glDeleteBuffers(1, &buffer);
}

void InstanceBuffer::attach(const glm::mat4* models, std::size_t count) {
    if (owner.context() == nullptr) owner.record(GlContext::require("Mesh::renderInstances"));
    if (buffer == 0) glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Size in bytes: 3 matrices give 3 x 64 = 192.
    fill(models, count * sizeof(glm::mat4));
    for (GLuint column = 0; column < locationCount; ++column) {
        const GLuint location = firstLocation + column;
        // The stride is one whole matrix and the offset picks the column: column 2 starts at byte
        // 32.
        glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                              reinterpret_cast<const void*>(column * sizeof(glm::vec4)));
        glVertexAttribDivisor(location, 1);
        glEnableVertexAttribArray(location);
    }
    // The pointers already captured the buffer, so unbinding it does not detach the data.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Writes into the bound buffer. New storage is made only when the data outgrows it, or when
// it has long been far too large.
void InstanceBuffer::fill(const glm::mat4* models, std::size_t bytes) {
    const std::optional<std::size_t> trimmed = trim.record(bufferBytes, bytes);
    if (bytes > bufferBytes || trimmed) {
        // Growing from 1000 bytes: a need of 1500 takes max(1500, 2000) = 2000, and a need of 5000
        // takes 5000.
        bufferBytes = trimmed ? *trimmed : std::max(bytes, bufferBytes * growthFactor);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bufferBytes), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), models);
}

void InstanceBuffer::detach() {
    for (GLuint column = 0; column < locationCount; ++column) glDisableVertexAttribArray(firstLocation + column);
}

void InstanceBuffer::useIdentityWithoutInstances() {
    for (GLuint column = 0; column < locationCount; ++column) {
        glm::vec4 value(0.0f);
        // Column c gets 1 in component c, which builds the identity matrix column by column.
        value[static_cast<glm::length_t>(column)] = 1.0f;
        glVertexAttrib4f(firstLocation + column, value.x, value.y, value.z, value.w);
    }
}

}  // namespace nuv::talmo::opengl
