#include "opengl/Shader.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuv::talmo::opengl {

const char* const Shader::uniformModel = "matModel";
const char* const Shader::uniformView = "matView";
const char* const Shader::uniformProjection = "matProjection";

namespace {

const char* const sharedVertexSource =
    "#version 430 core\n"
    "layout (location = 0) in vec3 coord;\n"
    "layout (location = 1) in vec4 color;\n"
    "layout (location = 2) in vec3 normal;\n"
    "layout (location = 3) in vec2 uv;\n"
    "uniform mat4 matModel;\n"
    "uniform mat4 matView;\n"
    "uniform mat4 matProjection;\n"
    "struct GlobalLight {\n"
    "    vec3 dirLightPos;\n"
    "    vec3 dirLightDir;\n"
    "};\n"
    "uniform GlobalLight globalLight;\n"
    "out vec3 fragNormal;\n"
    "out vec4 fragColor;\n"
    "out vec2 fragUv;\n"
    "void main() {\n"
    "    mat4 mvp = matProjection * matView * matModel;\n"
    "    gl_Position = mvp * vec4(coord.x, coord.y, coord.z, 1.0);\n"
    "    fragNormal = normal;\n"
    "    fragColor = color;\n"
    "    fragUv = uv;\n"
    "}\n";

// Both GL queries fill a zero-terminated buffer one longer than the reported length.
// Drivers end every log entry with a line feed; the diagnostic is kept to one line.
template <typename GetLength, typename GetLog>
std::string readInfoLog(GLuint object, GetLength getLength, GetLog getLog) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    getLog(object, length, &length, buffer.data());
    std::string log(buffer.data());
    while (!log.empty() && std::isspace(static_cast<unsigned char>(log.back()))) log.pop_back();
    std::replace(log.begin(), log.end(), '\n', ' ');
    return log;
}

// Once linked (or failed) nothing refers to the stage objects again.
void deleteStages(GLuint program, GLuint vertexShader, GLuint fragmentShader) {
    if (program != 0) {
        glDetachShader(program, vertexShader);
        glDetachShader(program, fragmentShader);
    }
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
}

}  // namespace

Shader::~Shader() {
    // An unbuilt shader made no GL call and may outlive (or never have) a context.
    if (program == 0) return;
    glDeleteProgram(program);
    program = 0;
}

const char* Shader::vertexShaderSource() { return sharedVertexSource; }
const char* Shader::fragmentShaderSource() { return ""; }
void Shader::onUse() {}

void Shader::build() {
    // A second build replaces the first program instead of leaking it.
    glDeleteProgram(program);
    program = 0;

    GLuint vertexShader = 0;
    if (!compileShader(vertexShaderSource(), GL_VERTEX_SHADER, vertexShader)) {
        glDeleteShader(vertexShader);
        throw std::runtime_error("Cannot compile vertex shader");
    }
    GLuint fragmentShader = 0;
    if (!compileShader(fragmentShaderSource(), GL_FRAGMENT_SHADER, fragmentShader)) {
        deleteStages(0, vertexShader, fragmentShader);
        throw std::runtime_error("Cannot compile fragment shader");
    }
    const bool linked = linkProgram(vertexShader, fragmentShader);
    deleteStages(program, vertexShader, fragmentShader);
    if (!linked) throw std::runtime_error("Cannot link shaders");
}

bool Shader::compileShader(const char* source, GLenum type, GLuint& shader) {
    const GLint length = static_cast<GLint>(std::strlen(source));
    shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);

    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0) return true;

    std::cerr << "Shader compile error: " << readInfoLog(shader, glGetShaderiv, glGetShaderInfoLog) << std::endl;
    return false;
}

bool Shader::linkProgram(GLuint vertexShader, GLuint fragmentShader) {
    program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);

    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != 0) return true;

    std::cerr << "Program link error: " << readInfoLog(program, glGetProgramiv, glGetProgramInfoLog) << std::endl;
    return false;
}

void Shader::setUniform(const char* name, bool transpose, const glm::mat4& value) {
    const GLint location = glGetUniformLocation(program, name);
    if (location == -1) throw std::runtime_error("Uniform name not exists");
    setUniform(location, 1, transpose, value);
}

void Shader::setUniform(GLint location, std::size_t count, bool transpose, const glm::mat4& value) {
    glProgramUniformMatrix4fv(program, location, static_cast<GLsizei>(count),
                              transpose ? GL_TRUE : GL_FALSE, glm::value_ptr(value));
}

}  // namespace nuv::talmo::opengl
