#include "opengl/Mesh.h"
#include "opengl/Shader.h"
#include "opengl/object/Text.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/support/GlTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

// No window exists in this process: GLFW is not even initialised and every GL entry point
// is still null, so a single GL call would crash.
namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::Vertex;
using nuv::talmo::opengl::object::Text;
using nuv::talmo::opengl::shader::VertexColorShader;
using quillbeck::test::StderrCapture;

std::string thrownMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// A one-point mesh, filled on the CPU only.
void fill(Mesh& mesh) {
    mesh.addVertex(Vertex{glm::vec3(0.0f), glm::vec4(1.0f), glm::vec3(0.0f), glm::vec2(0.0f)});
    mesh.addIndices(0);
}

TEST(NoContext, GlWorkBeforeAnyWindowThrowsWithOneLine) {
    const struct {
        const char* name;
        std::function<void()> action;
        const char* diagnostic;
    } cases[] = {
        {"Shader::build", [] { VertexColorShader().build(); },
         "Shader::build: no OpenGL context is current (create a Window first)\n"},
        {"Mesh::upload",
         [] {
             Mesh mesh("points", GL_POINTS);
             fill(mesh);
             mesh.upload(false);
         },
         "Mesh::upload: no OpenGL context is current (create a Window first)\n"},
        {"Mesh::createVertexArray",
         [] {
             Mesh mesh("points", GL_POINTS);
             fill(mesh);
             mesh.createVertexArray(0);
         },
         "Mesh::createVertexArray: no OpenGL context is current (create a Window first)\n"},
        // The constructor builds the glyph shader first.
        {"Text constructor", [] { Text text; },
         "Shader::build: no OpenGL context is current (create a Window first)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StderrCapture capture;
        EXPECT_EQ(thrownMessage(c.action), "No OpenGL context is current");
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
        EXPECT_EQ(thrownMessage([&] { c.set(shader); }), "Uniform name not exists");
        EXPECT_EQ(capture.text(), "Uniform name not exists: \"matModel\" (the shader was never built)\n");
    }
}

}  // namespace
