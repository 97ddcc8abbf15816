/*
 * Checks that GL work attempted before any window exists throws and writes exactly one line to
 * stderr. It also checks that setting a uniform on a shader that was never built is reported
 * instead of reaching GL. Each case runs under its own StderrCapture, so its output is checked
 * alone.
 */
#include "opengl/Shader.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/support/GlTest.h"
#include "tests/support/GlWorkCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

// No window exists in this process: GLFW is not even initialised and every GL entry point
// is still null, so a single GL call would crash.
namespace {

using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::shader::VertexColorShader;
using quillbeck::test::StderrCapture;
using quillbeck::test::thrownMessage;

TEST(NoContext, GlWorkBeforeAnyWindowThrowsWithOneLine) {
    for (const auto& c : quillbeck::test::glWorkCases()) {
        SCOPED_TRACE(c.name);
        StderrCapture capture;
        // The exception carries the line itself.
        EXPECT_EQ(thrownMessage(c.action) + "\n", c.diagnostic);
        // Stderr must hold that one line and nothing more, with its newline included.
        EXPECT_EQ(capture.text(), c.diagnostic);
    }
}

TEST(NoContext, UniformOfAShaderNeverBuiltIsReportedWithoutAGlCall) {
    const struct {
        const char* type;
        std::function<void(Shader&)> set;
    } cases[] = {
        {"float", [](Shader& s) { s.setUniform(Shader::uniformModel, 0.5f); }},
        {"int", [](Shader& s) { s.setUniform(Shader::uniformModel, 1); }},
        {"vec2", [](Shader& s) { s.setUniform(Shader::uniformModel, glm::vec2(1.0f)); }},
        {"vec3", [](Shader& s) { s.setUniform(Shader::uniformModel, glm::vec3(1.0f)); }},
        {"vec4", [](Shader& s) { s.setUniform(Shader::uniformModel, glm::vec4(1.0f)); }},
        {"mat3", [](Shader& s) { s.setUniform(Shader::uniformModel, false, glm::mat3(1.0f)); }},
        {"mat4", [](Shader& s) { s.setUniform(Shader::uniformModel, false, glm::mat4(1.0f)); }},
    };
    VertexColorShader shader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        StderrCapture capture;
        // For every overload, including the matrix ones with transpose false, the exception has
        // the short message while stderr adds the uniform's name and the reason.
        EXPECT_EQ(thrownMessage([&] { c.set(shader); }), "Uniform name not exists");
        EXPECT_EQ(capture.text(), "Uniform name not exists: \"matModel\" (the shader was never built)\n");
    }
}

}  // namespace
