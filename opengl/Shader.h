#pragma once

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <cstddef>

namespace nuv::talmo::opengl {

// One GL program linked from a vertex and a fragment stage whose GLSL texts come from the
// subclass. Create it with std::make_shared, call build() once, then share it with meshes.
//
// Errors: build() writes the driver's log ("Shader compile error: ..." or
// "Program link error: ...") and throws std::runtime_error "Cannot compile vertex shader",
// "Cannot compile fragment shader" or "Cannot link shaders"; setUniform() throws
// "Uniform name not exists" for a name the linked program does not use.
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

    void build();
    GLuint programId() const { return program; }

    // Uploads to the program whether or not it is current; the location is looked up on
    // every call.
    void setUniform(const char* name, bool transpose, const glm::mat4& value);
    void setUniform(GLint location, std::size_t count, bool transpose, const glm::mat4& value);

protected:
    // Compiles one stage; the new shader object is written to `shader` even on failure.
    bool compileShader(const char* source, GLenum type, GLuint& shader);
    bool linkProgram(GLuint vertexShader, GLuint fragmentShader);

    GLuint program = 0;
};

}  // namespace nuv::talmo::opengl
