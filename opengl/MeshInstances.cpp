// Mesh::renderInstances: one mesh drawn at many model matrices in one draw call.

#include "opengl/Mesh.h"

#include "opengl/Messages.h"
#include "opengl/ShaderScope.h"

#include <array>
#include <limits>

namespace nuv::talmo::opengl {

void Mesh::renderInstances(const std::vector<glm::mat4>& models, ContextId contextId, const glm::mat4& inner) const {
    // An empty vector gives count 0, which draws nothing after the shader checks.
    renderInstances(models.data(), models.size(), contextId, inner);
}

void Mesh::renderInstances(const glm::mat4* models, std::size_t count, ContextId contextId,
                           const glm::mat4& inner) const {
    // Same gate as render(): visibility, shader, slot, and drawable.
    const GLuint vertexArray = vertexArrayToDraw(contextId);
    if (vertexArray == 0) return;
    // The uniform is looked up before the input check, so a missing "matModel" throws before any
    // message is written.
    const GLint location = modelLocation();
    if (!hasInstanceInput()) {
        MessageLine() << "Shader has no per-instance model matrix (a mat4 input at location "
                      << InstanceBuffer::firstLocation << "). (" << name << ")";
        return;
    }
    // The draw call counts instances in a GLsizei.
    if (count > static_cast<std::size_t>(std::numeric_limits<GLsizei>::max())) {
        MessageLine() << "Too many instances: " << count << " > " << std::numeric_limits<GLsizei>::max() << ". ("
                      << name << ")";
        return;
    }
    // Zero instances return only after the checks, so a shader without the instance input is still
    // reported.
    if (count == 0) return;
    // The per-instance matrix is applied on top of this, giving models[i] x inner x matrix x T x
    // S.
    shader->setUniform(location, 1, false, modelMatrix(inner));
    drawInstances(vertexArray, models, count);
}

void Mesh::drawInstances(GLuint vertexArray, const glm::mat4* models, std::size_t count) const {
    ShaderScope scope(*shader);
    glBindVertexArray(vertexArray);
    enableAttributes(vertexArray);
    // This must follow glBindVertexArray, because the instance pointers become part of the bound
    // vertex array.
    instances.attach(models, count);
    const auto instanceCount = static_cast<GLsizei>(count);
    if (indexed) {
        // A null offset draws the whole index buffer from its start.
        glDrawElementsInstanced(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr, instanceCount);
    } else {
        glDrawArraysInstanced(mode, 0, static_cast<GLsizei>(vertexCount), instanceCount);
    }
    // This runs before the vertex array is unbound, because it disables locations on the bound
    // array.
    InstanceBuffer::detach();
    disableAttributes(vertexArray);
    glBindVertexArray(0);
}

// Any active mat4 input at the first location qualifies, whatever its name; looked up once
// per shader build.
bool Mesh::hasInstanceInput() const {
    const std::uint64_t generation = shader->buildGeneration();
    if (generation == instanceInputGeneration) return cachedInstanceInput;
    const GLuint program = shader->programId();
    GLint inputs = 0;
    glGetProgramInterfaceiv(program, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &inputs);
    bool found = false;
    const std::array<GLenum, 2> properties{GL_TYPE, GL_LOCATION};
    // The loop stops at the first match, and an unlinked or input-less program yields false.
    for (GLint input = 0; input < inputs && !found; ++input) {
        std::array<GLint, 2> values{};
        glGetProgramResourceiv(program, GL_PROGRAM_INPUT, static_cast<GLuint>(input), 2, properties.data(), 2,
                               nullptr, values.data());
        // values[0] is the type and values[1] the location: a mat4 at location 4 qualifies, while
        // one at 5 does not.
        found = values[0] == GL_FLOAT_MAT4 && values[1] == static_cast<GLint>(InstanceBuffer::firstLocation);
    }
    instanceInputGeneration = generation;
    cachedInstanceInput = found;
    return found;
}

}  // namespace nuv::talmo::opengl
