#pragma once

#include "opengl/CapacityTrim.h"
#include "opengl/gl/GlOwner.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include <cstddef>

namespace nuv::talmo::opengl {

// The per-instance model matrices of instanced draws: one GL buffer that is refilled for
// every draw, and the vertex inputs that read it. A shader's per-instance model matrix is a
// mat4 input at locations 4 to 7 (one column each), advancing once per instance.
//
// The buffer keeps its name for life. Data that fits its storage is written in place;
// more data grows the storage geometrically, so a draw repeated every frame settles at one
// size and allocates nothing, on the CPU or in GL. Storage far larger than the recent draws
// need is given back as for Mesh's buffers (CapacityTrim).
//
// Ownership: the buffer belongs to the context current at the first attach(); the destructor
// deletes it only while that context is current again, and otherwise leaves it alone with
// one line.
//
// Threading: only the thread whose GL context is current may use it.
class InstanceBuffer {
public:
    // Column c of the matrix is the input at firstLocation + c.
    static constexpr GLuint firstLocation = 4;
    static constexpr GLuint locationCount = 4;
    // A buffer that must grow takes at least this multiple of its old storage.
    static constexpr std::size_t growthFactor = 2;

    InstanceBuffer() = default;
    ~InstanceBuffer();

    InstanceBuffer(const InstanceBuffer&) = delete;
    InstanceBuffer& operator=(const InstanceBuffer&) = delete;

    // Writes `count` matrices into the buffer and points locations 4 to 7 of the bound vertex
    // array at them, one matrix per instance, enabled. The array-buffer binding is 0 after.
    void attach(const glm::mat4* models, std::size_t count);
    // Disables locations 4 to 7 of the bound vertex array, so that draws without instances
    // read the current generic values there instead.
    static void detach();
    // Makes the current generic values of locations 4 to 7 the identity matrix: a shader with
    // a per-instance model matrix then draws a single, untransformed instance when no buffer
    // is attached (Mesh::render).
    static void useIdentityWithoutInstances();

    // 0 until the first attach().
    GLuint id() const { return buffer; }
    std::size_t storageBytes() const { return bufferBytes; }

private:
    void fill(const glm::mat4* models, std::size_t bytes);

    GLuint buffer = 0;
    std::size_t bufferBytes = 0;
    CapacityTrim trim;
    gl::GlOwner owner;
};

}  // namespace nuv::talmo::opengl
