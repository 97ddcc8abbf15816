#pragma once

#include "opengl/CapacityTrim.h"
#include "opengl/gl/GlOwner.h"
#include "opengl/InstanceBuffer.h"
#include "opengl/Shader.h"
#include "opengl/Vertex.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nuv::talmo::opengl {

// Index of a mesh's vertex-array slot.
using ContextId = std::uint32_t;

// Vertices and optional indices on the CPU, the GL buffers they are uploaded to, one vertex
// array per ContextId slot, a shared shader and a local transform.
//
// Order of use: addVertex / addIndices, upload, createVertexArray, setShader, render.
// render() writes "Shader is not set. (<name>)" or "Invalid context id[<slot> >= <count>].
// (<name>)" and draws nothing when it cannot draw; an exception of Shader::uniformLocation
// ("Uniform name not exists") leaves it before any draw.
//
// Errors: upload() and createVertexArray() need a current context (GlContext::require
// throws its line). upload() with an index at or past its vertex count
// writes "Index <i> out of range (<n> vertices). (<name>)"; the mesh then draws nothing
// until an upload with valid indices.
//
// Ownership: the buffers and vertex arrays belong to the context current at the first
// upload() or createVertexArray(); the destructor deletes them only while that context is
// current again, and otherwise leaves them alone with one line.
//
// Threading: only the thread whose GL context is current may use a Mesh. Destroy it while
// that context still exists.
class Mesh {
public:
    // A released array or a buffer whose storage has been more than trimSlackFactor times
    // what each of the last trimAfterUploads uploads needed, and more than trimFloorBytes,
    // shrinks to the largest of those needs (CapacityTrim).
    static constexpr std::size_t trimSlackFactor = CapacityTrim::slackFactor;
    static constexpr std::uint32_t trimAfterUploads = CapacityTrim::afterFills;  // consecutive uploads
    static constexpr std::size_t trimFloorBytes = CapacityTrim::floorBytes;
    // A buffer that must grow takes at least this multiple of its old storage.
    static constexpr std::size_t bufferGrowthFactor = 2;

    Mesh(std::string name, GLenum mode);
    virtual ~Mesh();

    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Draws with the model matrix parent x matrix x T(position) x S(scale).
    virtual void render(glm::mat4 parent, ContextId contextId) const;
    // Like render(), but draws only `count` indices starting at index `first`; one call per
    // range lets parts of one buffer be drawn with different shader state. Needs an indexed
    // mesh (draws nothing otherwise).
    void renderIndexRange(glm::mat4 parent, ContextId contextId, std::uint32_t first, std::uint32_t count) const;
    // Draws the mesh once per matrix in one instanced draw call: instance i as
    // render(models[i] x inner, contextId) would draw it. The shader takes "matModel" (set to
    // inner x matrix x T(position) x S(scale)) and a per-instance model matrix, a mat4 input
    // at locations 4 to 7 (shader::InstancedVertexColorShader, shader::InstancedLitShader);
    // without that input it writes "Shader has no per-instance model matrix (a mat4 input at
    // location 4). (<name>)" and draws nothing. The other errors are render()'s. No models
    // draws nothing. The matrices go through the mesh's instance buffer (InstanceBuffer),
    // grown and reused: a steady-state call allocates nothing. Afterwards, as after render(),
    // no vertex array, program or array buffer is bound, and inputs 4 to 7 are disabled.
    void renderInstances(const std::vector<glm::mat4>& models, ContextId contextId = 0,
                         const glm::mat4& inner = glm::mat4(1.0f)) const;
    void renderInstances(const glm::mat4* models, std::size_t count, ContextId contextId = 0,
                         const glm::mat4& inner = glm::mat4(1.0f)) const;
    // Returns the index of the new vertex.
    virtual std::size_t addVertex(Vertex vertex);
    virtual void addIndices(GLuint i0, GLuint i1, GLuint i2, GLuint i3);
    virtual void addIndices(GLuint i0, GLuint i1, GLuint i2);
    virtual void addIndices(GLuint i0, GLuint i1);
    virtual void addIndices(GLuint i0);
    // Copies the CPU-side data into the buffers; with `release` the CPU-side arrays are
    // emptied afterwards while the mesh keeps drawing what was uploaded. Buffers keep their
    // names: data that fits their storage is written in place, otherwise the storage grows
    // geometrically, so vertex arrays built earlier stay valid.
    virtual void upload(bool release);
    virtual GLuint vertexBufferId() const;
    // Builds (or rebuilds) the vertex array of one slot over the current buffers.
    virtual GLuint createVertexArray(ContextId contextId);
    // Replaces the mesh's vertices and indices and makes it drawable in slot 0 in one call:
    // upload, and a vertex array only when the buffers are new. Without indices the
    // vertices are drawn in order (glDrawArrays), also on a mesh that had indices before.
    // The arrays are copied into the mesh's own, whose storage, like the buffers', is kept
    // for the next call: once both hold the largest data so far, a call allocates nothing
    // and creates no GL object. Errors as upload().
    void setVertices(const std::vector<Vertex>& vertices, const std::vector<GLuint>& indices = {});
    // Whether the slot has a vertex array built over the buffers the mesh has now: after an
    // upload that created no buffer, createVertexArray() can be skipped.
    bool isVertexArrayCurrent(ContextId contextId) const;

    void setShader(std::shared_ptr<Shader> shader);
    void setPosition(glm::vec3 position);
    void setScale(glm::vec3 scale);
    void setMatrix(const glm::mat4& matrix);
    void setVisible(bool visible);
    // The 4.5 glEnableVertexArrayAttrib / glDisableVertexArrayAttrib are used when the
    // driver has them and this is true; otherwise the bound vertex array is switched with
    // the 4.3 glEnableVertexAttribArray / glDisableVertexAttribArray.
    void setDirectStateAccess(bool enabled);

    const std::string& getName() const { return name; }
    GLenum getMode() const { return mode; }
    const std::shared_ptr<Shader>& getShader() const { return shader; }
    const std::vector<GLuint>& getVertexArrays() const { return vertexArrays; }
    GLuint indexBufferId() const { return indexBuffer; }
    // The buffer of renderInstances(); 0 before its first draw.
    const InstanceBuffer& instanceBuffer() const { return instances; }
    bool isIndexed() const { return indexed; }
    bool isVisible() const { return visible; }
    const std::vector<Vertex>& getVertices() const { return vertices; }
    const std::vector<GLuint>& getIndices() const { return indices; }
    std::uint32_t getVertexCount() const { return vertexCount; }
    std::uint32_t getIndexCount() const { return indexCount; }
    glm::vec3 getScale() const { return scale; }
    glm::vec3 getPosition() const { return position; }
    const glm::mat4& getMatrix() const { return matrix; }
    // The model matrix that render() hands to the shader for this parent.
    glm::mat4 modelMatrix(const glm::mat4& parent) const;

protected:
    std::string name;
    GLenum mode;
    std::vector<GLuint> vertexArrays;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    std::shared_ptr<Shader> shader;
    bool indexed = false;
    bool visible = true;
    std::vector<Vertex> vertices;
    std::vector<GLuint> indices;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    glm::vec3 scale{1.0f};
    glm::vec3 position{0.0f};
    glm::mat4 matrix{1.0f};

private:
    struct BufferPair {
        GLuint vertexBuffer;
        GLuint indexBuffer;
    };

    void draw(const glm::mat4& parent, ContextId contextId, std::uint32_t first, std::uint32_t count) const;
    // The slot's vertex array when the mesh can be drawn in it, else 0 (after the message of
    // a missing shader or slot).
    GLuint vertexArrayToDraw(ContextId contextId) const;
    bool hasInstanceInput() const;
    void drawInstances(GLuint vertexArray, const glm::mat4* models, std::size_t count) const;
    GLint modelLocation() const;
    void enableAttributes(GLuint vertexArray) const;
    void disableAttributes(GLuint vertexArray) const;
    bool usesDirectStateAccess() const;
    bool ownsNames() const;
    bool indicesInRange() const;
    void fillBuffer(GLenum target, GLuint& buffer, std::size_t& storageBytes, CapacityTrim& trim,
                    const void* data, std::size_t bytes);
    void releaseArrays();

    bool directStateAccess = true;
    gl::GlOwner owner;
    // False after an upload with an index past its vertices: nothing is drawn then.
    bool drawable = true;
    std::size_t vertexBufferBytes = 0;
    std::size_t indexBufferBytes = 0;
    CapacityTrim vertexBufferTrim;
    CapacityTrim indexBufferTrim;
    CapacityTrim verticesTrim;
    CapacityTrim indicesTrim;
    // The buffers each slot's vertex array was built over, beside vertexArrays.
    std::vector<BufferPair> vertexArrayBuffers;
    // "matModel" of the shader build it was looked up in; render() needs no look-up by name.
    mutable std::uint64_t modelLocationGeneration = 0;
    mutable GLint cachedModelLocation = -1;
    // The per-instance matrices of renderInstances(), and whether the shader build of
    // instanceInputGeneration reads them.
    mutable InstanceBuffer instances;
    mutable std::uint64_t instanceInputGeneration = 0;
    mutable bool cachedInstanceInput = false;
};

}  // namespace nuv::talmo::opengl
