/*
 * Shader programs are compiled from two stage sources that subclasses supply through virtual
 * methods, then linked and tied to the context current at build(). Every build frees the previous
 * program, takes a fresh generation number and empties the uniform cache, so nothing from an
 * earlier program is reused. A failed compile or link writes the driver's log as one line and then
 * throws. Uniforms are set by name through glProgramUniform* calls, which reach the program
 * without binding it; each name's location is looked up once and kept in the cache.
 */
#include "opengl/Shader.h"

#include "opengl/GlContext.h"
#include "opengl/GlslPieces.h"
#include "opengl/Messages.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuv::talmo::opengl {

const char* const Shader::uniformModel = "matModel";
const char* const Shader::uniformView = "matView";
const char* const Shader::uniformProjection = "matProjection";

namespace {

// The default vertex stage sends each vertex position through matProjection * matView * matModel
// and passes its normal, colour and uv unchanged to the fragment stage.
const char* const sharedVertexSource =
    QUILLBECK_GLSL_VERSION
    QUILLBECK_GLSL_VERTEX_ATTRIBUTES
    QUILLBECK_GLSL_MATRICES
    "struct GlobalLight {\n"
    "    vec3 dirLightPos;\n"
    "    vec3 dirLightDir;\n"
    "};\n"
    "uniform GlobalLight globalLight;\n"
    QUILLBECK_GLSL_VERTEX_OUTPUTS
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
    // Trailing whitespace is cut first, then inner line feeds become spaces: "a\nb\n" becomes "a
    // b".
    std::string log(buffer.data());
    while (!log.empty() && std::isspace(static_cast<unsigned char>(log.back()))) log.pop_back();
    std::replace(log.begin(), log.end(), '\n', ' ');
    return log;
}

// Once linked (or failed) nothing refers to the stage objects again.
void deleteStages(GLuint program, GLuint vertexShader, GLuint fragmentShader) {
    // Program 0 means no program was created because the fragment stage failed, so there is
    // nothing to detach from.
    if (program != 0) {
        glDetachShader(program, vertexShader);
        glDetachShader(program, fragmentShader);
    }
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
}

const char* stageName(GLenum type) {
    switch (type) {
        case GL_VERTEX_SHADER: return "vertex";
        case GL_FRAGMENT_SHADER: return "fragment";
        default: return "shader";
    }
}

// Shared by all shaders, so that a generation never repeats, not even across objects.
std::uint64_t nextGeneration() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

Shader::~Shader() {
    // An unbuilt shader made no GL call and may outlive (or never have) a context.
    releaseProgram();
}

void Shader::releaseProgram() {
    if (program == 0) return;
    const std::string what = "Shader program " + std::to_string(program);
    // GL deletion happens only when the owner allows it; program is zeroed either way, so a second
    // release does nothing.
    if (owner.release(what.c_str())) glDeleteProgram(program);
    program = 0;
}

const char* Shader::vertexShaderSource() { return sharedVertexSource; }
const char* Shader::fragmentShaderSource() { return ""; }
void Shader::onUse() {}

void Shader::build() {
    const GlContext::Id context = GlContext::require("Shader::build");
    // A second build replaces the first program instead of leaking it.
    releaseProgram();
    // The new program belongs to the context current now, which may differ from the one of the
    // previous build.
    owner.reset(context);
    generation = nextGeneration();
    // Cached locations belong to the program just released.
    uniformCache.clear();

    GLuint vertexShader = 0;
    if (!compileShader(vertexShaderSource(), GL_VERTEX_SHADER, vertexShader)) {
        // vertexShader is 0 when the source was null, and GL ignores deleting 0.
        glDeleteShader(vertexShader);
        throw std::runtime_error("Cannot compile vertex shader");
    }
    GLuint fragmentShader = 0;
    if (!compileShader(fragmentShaderSource(), GL_FRAGMENT_SHADER, fragmentShader)) {
        deleteStages(0, vertexShader, fragmentShader);
        throw std::runtime_error("Cannot compile fragment shader");
    }
    const bool linked = linkProgram(vertexShader, fragmentShader);
    // Runs whether or not linking succeeded, so the stage objects never outlive build().
    deleteStages(program, vertexShader, fragmentShader);
    if (!linked) throw std::runtime_error("Cannot link shaders");
}

bool Shader::compileShader(const char* source, GLenum type, GLuint& shader) {
    if (source == nullptr) {
        shader = 0;
        MessageLine() << "Shader compile error: " << stageName(type) << " source is null";
        return false;
    }
    const GLint length = static_cast<GLint>(std::strlen(source));
    shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);

    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // Any nonzero status means compiled; on failure shader keeps its name, so the caller deletes
    // it.
    if (status != 0) return true;

    MessageLine() << "Shader compile error: " << readInfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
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

    MessageLine() << "Program link error: " << readInfoLog(program, glGetProgramiv, glGetProgramInfoLog);
    return false;
}

// A linear search of the cache comes before any GL query. Only found locations are cached, so a
// missing name queries GL and throws again on every call.
GLint Shader::uniformLocation(const char* name) {
    if (name == nullptr) {
        MessageLine() << "Uniform name is null (program " << program << ")";
        throw std::runtime_error("Uniform name not exists");
    }
    for (const CachedUniform& cached : uniformCache) {
        if (cached.name == name) return cached.location;
    }
    // Program 0 was never generated by GL: asking it would only raise GL_INVALID_VALUE.
    const GLint location = program == 0 ? -1 : glGetUniformLocation(program, name);
    if (location == -1) {
        {
            MessageLine line;
            line << "Uniform name not exists: \"" << name << "\"";
            if (program == 0) {
                line << " (the shader was never built)";
            } else {
                line << " in program " << program;
            }
        }
        throw std::runtime_error("Uniform name not exists");
    }
    uniformCache.push_back({name, location});
    return location;
}

void Shader::setUniform(const char* name, float value) {
    // glProgramUniform* sets the value on program directly, without glUseProgram, so the caller's
    // bound program stays as it was.
    glProgramUniform1f(program, uniformLocation(name), value);
}

void Shader::setUniform(const char* name, int value) {
    glProgramUniform1i(program, uniformLocation(name), value);
}

void Shader::setUniform(const char* name, const glm::vec2& value) {
    glProgramUniform2fv(program, uniformLocation(name), 1, glm::value_ptr(value));
}

void Shader::setUniform(const char* name, const glm::vec3& value) {
    glProgramUniform3fv(program, uniformLocation(name), 1, glm::value_ptr(value));
}

void Shader::setUniform(const char* name, const glm::vec4& value) {
    glProgramUniform4fv(program, uniformLocation(name), 1, glm::value_ptr(value));
}

void Shader::setUniform(const char* name, bool transpose, const glm::mat3& value) {
    glProgramUniformMatrix3fv(program, uniformLocation(name), 1, transpose ? GL_TRUE : GL_FALSE,
                              glm::value_ptr(value));
}

void Shader::setUniform(const char* name, bool transpose, const glm::mat4& value) {
    // Resolves the name and forwards to the location overload with one matrix.
    setUniform(uniformLocation(name), 1, transpose, value);
}

// Lets a caller that already holds a location skip the name lookup.
void Shader::setUniform(GLint location, std::size_t count, bool transpose, const glm::mat4& value) {
    glProgramUniformMatrix4fv(program, location, static_cast<GLsizei>(count),
                              transpose ? GL_TRUE : GL_FALSE, glm::value_ptr(value));
}

}  // namespace nuv::talmo::opengl
