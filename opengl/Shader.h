#pragma once

#include "opengl/gl/GlOwner.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nuv::talmo::opengl {

// One GL program linked from a vertex and a fragment stage whose GLSL texts come from the
// subclass. Create it with std::make_shared, call build() once, then share it with meshes.
//
// Errors: build() needs a current context (GlContext::require throws its line); it writes the driver's log ("Shader compile error: ..." or "Program link
// error: ...", or "Shader compile error: vertex source is null" for a null source) and
// throws std::runtime_error "Cannot compile vertex shader", "Cannot compile fragment shader"
// or "Cannot link shaders". A uniform name the linked program does not use writes
// `Uniform name not exists: "<name>" in program <n>` (or `... (the shader was never
// built)`) and throws "Uniform name not exists"; a null name writes "Uniform name is null
// (program <n>)" and throws the same.
//
// Ownership: the program belongs to the context current at build(); the destructor deletes
// it only while that context is current again, and otherwise leaves it alone with one line.
//
// Threading: only the thread whose GL context is current may use a Shader.
class Shader {
public:
    static const char* const uniformModel;
    static const char* const uniformView;
    static const char* const uniformProjection;

    Shader() = default;
    virtual ~Shader();

    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    virtual const char* vertexShaderSource();
    virtual const char* fragmentShaderSource();
    // Runs right after the program is made current by a ShaderScope.
    virtual void onUse();

    // Builds the program; a second call replaces the first program.
    void build();
    GLuint programId() const { return program; }
    // Changes with every build(), unique across all shaders of the process; 0 before the
    // first build. A rebuilt program may get its old GL name back, so callers that keep
    // uniform locations key them on this.
    std::uint64_t buildGeneration() const { return generation; }

    // The location of an active uniform, looked up once per build and cached. Throws
    // "Uniform name not exists" (after its diagnostic line) for any other name.
    GLint uniformLocation(const char* name);

    // Upload to the program whether or not it is current, through the location cache.
    void setUniform(const char* name, float value);
    void setUniform(const char* name, int value);
    void setUniform(const char* name, const glm::vec2& value);
    void setUniform(const char* name, const glm::vec3& value);
    void setUniform(const char* name, const glm::vec4& value);
    void setUniform(const char* name, bool transpose, const glm::mat3& value);
    void setUniform(const char* name, bool transpose, const glm::mat4& value);
    void setUniform(GLint location, std::size_t count, bool transpose, const glm::mat4& value);

protected:
    // Compiles one stage; the new shader object is written to `shader` even on failure. A
    // null source makes no shader object (`shader` becomes 0) and fails.
    bool compileShader(const char* source, GLenum type, GLuint& shader);
    bool linkProgram(GLuint vertexShader, GLuint fragmentShader);

    GLuint program = 0;

private:
    struct CachedUniform {
        std::string name;
        GLint location;
    };

    void releaseProgram();

    std::uint64_t generation = 0;
    // Active uniforms looked up since the last build; a handful, so a linear scan.
    std::vector<CachedUniform> uniformCache;
    gl::GlOwner owner;
};

}  // namespace nuv::talmo::opengl
