/*
 * Checks Shader's typed uniform setters against what the driver stores, and how they handle bad
 * names. Each setter must reach the program. Unknown and null names both throw "Uniform name not
 * exists" and print a line naming the program. GlCallCount counts calls to glGetUniformLocation,
 * to show locations are looked up once per build and cached until the next build() call. In the
 * last test a rebuilt program reuses its GL name but moves matModel, and both Shader::setUniform
 * and Mesh::render must write to the new location.
 */
#include "opengl/Mesh.h"
#include "opengl/Shader.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/scene/GlCallCount.h"
#include "tests/scene/SceneTest.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::shader::VertexColorShader;
using quillbeck::test::GlCallCount;
using quillbeck::test::SceneTest;
using quillbeck::test::StderrCapture;
using quillbeck::test::thrownMessage;

using UniformTest = SceneTest;

// The built-in vertex stage with a fragment stage that reads one uniform of every type.
class TypedUniformShader : public Shader {
public:
    // Every uniform feeds the output, so the linker cannot drop any of them as inactive and each
    // one keeps a location.
    const char* fragmentShaderSource() override {
        return "#version 430 core\n"
               "uniform float tintFloat;\n"
               "uniform int tintInt;\n"
               "uniform vec2 tintVec2;\n"
               "uniform vec3 tintVec3;\n"
               "uniform vec4 tintVec4;\n"
               "uniform mat3 tintMat3;\n"
               "out vec4 outColor;\n"
               "void main() {\n"
               "    outColor = vec4(tintFloat + float(tintInt) + tintVec2.x + tintVec3.x + tintVec4.x\n"
               "                    + tintMat3[0][0]);\n"
               "}\n";
    }
};

// Every by-name setter, given a uniform name.
using Setter = std::function<void(Shader&, const char*)>;

// The same seven setters, one per type, are run by both bad-name tests, so each overload is
// checked for both kinds of refusal.
const struct SetterCase {
    const char* type;
    Setter set;
} setters[] = {
    {"float", [](Shader& s, const char* name) { s.setUniform(name, 0.5f); }},
    {"int", [](Shader& s, const char* name) { s.setUniform(name, -7); }},
    {"vec2", [](Shader& s, const char* name) { s.setUniform(name, glm::vec2(1.5f, -2.0f)); }},
    {"vec3", [](Shader& s, const char* name) { s.setUniform(name, glm::vec3(0.25f, 8.0f, -3.5f)); }},
    {"vec4", [](Shader& s, const char* name) { s.setUniform(name, glm::vec4(1, 2, 3, 4)); }},
    {"mat3", [](Shader& s, const char* name) { s.setUniform(name, false, glm::mat3(2.0f)); }},
    {"mat4", [](Shader& s, const char* name) { s.setUniform(name, false, glm::mat4(2.0f)); }},
};

glm::mat3 countingMat3() {
    glm::mat3 value;
    // Column-major entries index + 0.5; for example value[0][1] = 1.5 and value[1][0] = 3.5, so
    // the transpose differs from the original.
    for (int i = 0; i < 9; ++i) value[i / 3][i % 3] = static_cast<float>(i) + 0.5f;
    return value;
}

std::vector<float> readFloats(GLuint program, const char* name, std::size_t count) {
    // Sixteen slots fit a mat4. They start at -1, so any component the driver does not write stays
    // visible after the resize to count.
    std::vector<float> values(16, -1.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name), values.data());
    values.resize(count);
    return values;
}

TEST_F(UniformTest, TypedSettersReachTheProgram) {
    TypedUniformShader shader;
    shader.build();
    const GLuint program = shader.programId();
    const glm::mat3 matrix = countingMat3();
    const glm::mat3 transposed = glm::transpose(matrix);
    const struct {
        const char* name;
        std::function<void()> set;
        const char* uniform;
        std::vector<float> expected;
    } cases[] = {
        {"float", [&] { shader.setUniform("tintFloat", 0.5f); }, "tintFloat", {0.5f}},
        {"vec2", [&] { shader.setUniform("tintVec2", glm::vec2(1.5f, -2.0f)); }, "tintVec2", {1.5f, -2.0f}},
        {"vec3", [&] { shader.setUniform("tintVec3", glm::vec3(0.25f, 8.0f, -3.5f)); }, "tintVec3",
         {0.25f, 8.0f, -3.5f}},
        {"vec4", [&] { shader.setUniform("tintVec4", glm::vec4(1, 2, 3, 4)); }, "tintVec4", {1, 2, 3, 4}},
        {"mat3", [&] { shader.setUniform("tintMat3", false, matrix); }, "tintMat3",
         std::vector<float>(glm::value_ptr(matrix), glm::value_ptr(matrix) + 9)},
        {"mat3 transposed", [&] { shader.setUniform("tintMat3", true, matrix); }, "tintMat3",
         std::vector<float>(glm::value_ptr(transposed), glm::value_ptr(transposed) + 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        // Reading back through the program shows the setter wrote the right component count and
        // order.
        EXPECT_EQ(readFloats(program, c.uniform, c.expected.size()), c.expected);
        expectNoGlError();
    }
    // An integer uniform is read back as one.
    shader.setUniform("tintInt", -7);
    GLint stored = 0;
    // An int uniform is read with glGetUniformiv so the value is compared as an integer.
    glGetUniformiv(program, glGetUniformLocation(program, "tintInt"), &stored);
    EXPECT_EQ(stored, -7);
    expectNoGlError();
}

TEST_F(UniformTest, UnknownNameIsReportedWithTheProgramByEverySetter) {
    VertexColorShader shader;
    shader.build();
    const std::string diagnostic =
        "Uniform name not exists: \"tint\" in program " + std::to_string(shader.programId()) + "\n";
    for (const SetterCase& setter : setters) {
        SCOPED_TRACE(setter.type);
        StderrCapture capture;
        EXPECT_EQ(thrownMessage([&] { setter.set(shader, "tint"); }), "Uniform name not exists");
        EXPECT_EQ(capture.text(), diagnostic);
    }
    expectNoGlError();
}

TEST_F(UniformTest, NullNameIsRefusedByEverySetterAndTheShaderStaysUsable) {
    VertexColorShader shader;
    shader.build();
    // A null name gets its own wording on standard error but the same exception text as an unknown
    // name.
    const std::string diagnostic = "Uniform name is null (program " + std::to_string(shader.programId()) + ")\n";
    for (const SetterCase& setter : setters) {
        SCOPED_TRACE(setter.type);
        StderrCapture capture;
        EXPECT_EQ(thrownMessage([&] { setter.set(shader, nullptr); }), "Uniform name not exists");
        EXPECT_EQ(capture.text(), diagnostic);
    }
    // After seven refusals a valid name still writes, so a refusal leaves the shader usable.
    shader.setUniform(Shader::uniformModel, false, glm::mat4(2.0f));
    const std::vector<float> stored = readFloats(shader.programId(), Shader::uniformModel, 1);
    EXPECT_EQ(stored, std::vector<float>{2.0f});
    expectNoGlError();
}

TEST_F(UniformTest, LocationsAreLookedUpOncePerBuild) {
    const auto shader = quillbeck::test::makeVertexColorShader();
    Mesh mesh("quad", GL_TRIANGLES);
    quillbeck::test::addQuad(mesh, {-1, -1}, {1, 1}, {1, 0, 0, 1});
    mesh.upload(false);
    mesh.createVertexArray(0);
    mesh.setShader(shader);

    // Counts calls made through GLEW's glGetUniformLocation pointer from here on, so lookups done
    // while the shader was built are not counted.
    GlCallCount<__glewGetUniformLocation> lookups;
    for (int frame = 0; frame < 10; ++frame) {
        shader->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
        mesh.render(glm::mat4(1.0f), 0);
    }
    // "matView" was looked up when the shader was made; "matModel" at the first draw.
    EXPECT_EQ(lookups.count(), 1);

    // A rebuild makes a new program, so the cached locations no longer apply.
    shader->build();
    for (int frame = 0; frame < 10; ++frame) {
        shader->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
        mesh.render(glm::mat4(1.0f), 0);
    }
    // The rebuild adds two lookups, one for matView and one for matModel, then caches again: 1 + 2
    // = 3.
    EXPECT_EQ(lookups.count(), 3);
    expectNoGlError();
}

// "matModel" at location 0 in the first build, at location 4 in the second, where location 0
// belongs to another matrix.
class RelocatingShader : public Shader {
public:
    // Reads moved each time build() asks for the source, so the next build after moved changes
    // gets the second layout.
    const char* vertexShaderSource() override {
        if (!moved) {
            return "#version 430 core\n"
                   "layout (location = 0) in vec3 coord;\n"
                   "layout (location = 0) uniform mat4 matModel;\n"
                   "void main() {\n"
                   "    gl_Position = matModel * vec4(coord, 1.0);\n"
                   "}\n";
        }
        return "#version 430 core\n"
               "layout (location = 0) in vec3 coord;\n"
               "layout (location = 0) uniform mat4 other;\n"
               "layout (location = 4) uniform mat4 matModel;\n"
               "void main() {\n"
               "    gl_Position = other * matModel * vec4(coord, 1.0);\n"
               "}\n";
    }
    const char* fragmentShaderSource() override {
        return "#version 430 core\n"
               "out vec4 outColor;\n"
               "void main() {\n"
               "    outColor = vec4(1.0);\n"
               "}\n";
    }

    // Set by the test between builds to switch layouts.
    bool moved = false;
};

glm::mat4 readMatrixAt(GLuint program, GLint location) {
    // Starts at -1 so a location the driver leaves unwritten does not pass for a written matrix.
    glm::mat4 value(-1.0f);
    glGetUniformfv(program, location, glm::value_ptr(value));
    return value;
}

// Mesa hands out a freed name again only when told to; other drivers may do so by default.
class NameReuseTest : public SceneTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, so the environment variable is in place when the context is
        // created.
        setenv("force_gl_names_reuse", "true", 1);
        SceneTest::SetUp();
    }
};

TEST_F(NameReuseTest, RebuiltProgramUnderTheSameNameGetsItsNewLocations) {
    const struct {
        const char* name;
        std::function<void(Shader&, Mesh&, const glm::mat4&)> setModel;
    } cases[] = {
        {"Shader::setUniform", [](Shader& s, Mesh&, const glm::mat4& m) { s.setUniform("matModel", false, m); }},
        {"Mesh::render", [](Shader&, Mesh& mesh, const glm::mat4& m) { mesh.render(m, 0); }},
    };
    const glm::mat4 first = glm::translate(glm::mat4(1.0f), {0.25f, 0.5f, 0.0f});
    const glm::mat4 second = glm::scale(glm::mat4(1.0f), {0.5f, 0.25f, 1.0f});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shader = std::make_shared<RelocatingShader>();
        shader->build();
        Mesh mesh("quad", GL_TRIANGLES);
        quillbeck::test::addQuad(mesh, {-1, -1}, {1, 1}, {1, 1, 1, 1});
        mesh.upload(false);
        mesh.createVertexArray(0);
        mesh.setShader(shader);
        c.setModel(*shader, mesh, first);
        const GLuint program = shader->programId();
        // In the first layout matModel is at location 0.
        EXPECT_EQ(readMatrixAt(program, 0), first);

        shader->moved = true;
        shader->build();
        // The same name again: a cache keyed on it would hand out the old location.
        if (shader->programId() != program) {
            // Without a reused name the test cannot tell a stale cache from a correct one, so it
            // stops without a result.
            GTEST_SKIP() << "names are reused only when the test has its process to itself";
        }
        c.setModel(*shader, mesh, second);
        EXPECT_EQ(readMatrixAt(program, 4), second);
        // GL starts uniforms at zero after a link, so location 0 (now "other") still being zero
        // shows nothing was written to matModel's old location.
        EXPECT_EQ(readMatrixAt(program, 0), glm::mat4(0.0f));
        expectNoGlError();
    }
}

}  // namespace
