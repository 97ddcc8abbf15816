/*
 * Drives Shader through failing and succeeding builds and checks the GL state each one leaves.
 * Subclasses replace the stage-source hooks to script compile, link and null-source failures. Each
 * case checks the thrown message, the one diagnostic line on standard error, the program name, and
 * that no shader object survives; liveShaderObjects finds those by scanning low GL names in the
 * fresh context. Later tests check that setUniform writes to a program that is not current, that
 * ShaderScope leaves no program current and texture unit 0 active, and that TextShader scales
 * vertex colour by a red-channel coverage texture.
 */
#include "opengl/Mesh.h"
#include "opengl/Shader.h"
#include "opengl/ShaderScope.h"
#include "opengl/object/TextShader.h"
#include "opengl/shader/Texture1Shader.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/scene/SceneTest.h"

#include <glm/gtc/type_ptr.hpp>

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::ShaderScope;
using nuv::talmo::opengl::object::TextShader;
using nuv::talmo::opengl::shader::Texture1Shader;
using nuv::talmo::opengl::shader::VertexColorShader;
using quillbeck::test::SceneTest;
using quillbeck::test::StderrCapture;
using quillbeck::test::thrownMessage;

using ShaderTest = SceneTest;

// Two errors, so that the driver's log has more than one line.
const char* const brokenVertexSource =
    "#version 430 core\n"
    "void main() {\n"
    "    gl_Position = undeclaredPosition;\n"
    "    gl_PointSize = undeclaredSize;\n"
    "}\n";

// Has one error only. It is paired with a null vertex source, so the shared vertex stage compiles
// first and the failure comes from the fragment stage.
const char* const brokenFragmentSource =
    "#version 430 core\n"
    "out vec4 outColor;\n"
    "void main() {\n"
    "    outColor = undeclaredColor;\n"
    "}\n";

// Compiles on its own, but a program without an entry point does not link.
const char* const vertexSourceWithoutMain =
    "#version 430 core\n"
    "void helper() {\n"
    "}\n";

// Fragment stage that always compiles, so a failure in its cases comes from the vertex stage or
// from linking.
const char* const plainFragmentSource =
    "#version 430 core\n"
    "out vec4 outColor;\n"
    "void main() {\n"
    "    outColor = vec4(1.0);\n"
    "}\n";

// Hands out the given sources (null: the shared vertex source) and counts the requests.
class ScriptedShader : public Shader {
public:
    // Stores the pointers only. Every caller passes string literals, which outlive the shader.
    ScriptedShader(const char* vertexSource, const char* fragmentSource)
        : vertexSource(vertexSource), fragmentSource(fragmentSource) {}

    // Counts each request, including requests that end up using the base class source.
    const char* vertexShaderSource() override {
        ++vertexRequests;
        return vertexSource != nullptr ? vertexSource : Shader::vertexShaderSource();
    }
    // Returns the scripted pointer as given, even when it is null.
    const char* fragmentShaderSource() override {
        ++fragmentRequests;
        return fragmentSource;
    }

    // Public so the test can check how far build() got before it failed.
    int vertexRequests = 0;
    int fragmentRequests = 0;

private:
    const char* vertexSource;
    const char* fragmentSource;
};

// Shaders and programs share one name space, and every test has a fresh context, so no
// shader object may exist below this bound once a build is over.
int liveShaderObjects() {
    int live = 0;
    // Checks names 1 to 255, well above any name a single test uses in its fresh context.
    for (GLuint name = 1; name < 256; ++name) live += glIsShader(name) == GL_TRUE ? 1 : 0;
    return live;
}

GLint currentProgram() {
    // Starts at -1 so a query that writes nothing can be told apart from 0, which means no
    // program.
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

TEST_F(ShaderTest, BuildFailuresReportAndThrow) {
    const struct {
        const char* name;
        const char* vertexSource;
        const char* fragmentSource;
        const char* diagnostic;
        const char* message;
        bool keepsProgram;
        // How many times build() asks for the fragment source. It is 0 when the vertex stage
        // fails, because build() stops before requesting the fragment stage.
        int fragmentRequests;
    } cases[] = {
        {"vertex stage does not compile", brokenVertexSource, plainFragmentSource, "Shader compile error: ",
         "Cannot compile vertex shader", false, 0},
        {"fragment stage does not compile", nullptr, brokenFragmentSource, "Shader compile error: ",
         "Cannot compile fragment shader", false, 1},
        {"stages do not link", vertexSourceWithoutMain, plainFragmentSource, "Program link error: ",
         "Cannot link shaders", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint program = 0;
        {
            ScriptedShader shader(c.vertexSource, c.fragmentSource);
            StderrCapture capture;
            EXPECT_EQ(thrownMessage([&] { shader.build(); }), c.message);
            const std::string diagnostic = capture.text();
            // The driver's log follows the prefix; the line ends once, flushed.
            EXPECT_EQ(diagnostic.rfind(c.diagnostic, 0), 0u) << diagnostic;
            // Longer than the prefix plus the newline, so the driver's own log text follows the
            // prefix.
            EXPECT_GT(diagnostic.size(), std::string(c.diagnostic).size() + 1) << diagnostic;
            // The first newline is the last character. The two-error vertex source gives a log of
            // several lines, so build() must join it into one line.
            EXPECT_EQ(diagnostic.find('\n'), diagnostic.size() - 1) << diagnostic;

            EXPECT_EQ(shader.vertexRequests, 1);
            EXPECT_EQ(shader.fragmentRequests, c.fragmentRequests);
            program = shader.programId();
            // A link failure keeps its program name, while both compile failures leave programId()
            // at 0.
            EXPECT_EQ(program != 0, c.keepsProgram);
            if (c.keepsProgram) {
                EXPECT_EQ(glIsProgram(program), GL_TRUE);
            }
            // No shader object is left even after a failed build.
            EXPECT_EQ(liveShaderObjects(), 0);
            // The driver also reports the failed compile through debug output.
            clearGlErrors();
        }
        // The scope has ended, so the shader's destructor must have deleted the program that the
        // link failure kept.
        if (program != 0) {
            EXPECT_EQ(glIsProgram(program), GL_FALSE);
        }
    }
}

// Returns null for the chosen stage, the built-in sources otherwise.
class NullSourceShader : public VertexColorShader {
public:
    // nullStage selects which of the two hooks returns null; any other value leaves both sources
    // as built in.
    explicit NullSourceShader(GLenum nullStage) : nullStage(nullStage) {}

    const char* vertexShaderSource() override {
        return nullStage == GL_VERTEX_SHADER ? nullptr : VertexColorShader::vertexShaderSource();
    }
    const char* fragmentShaderSource() override {
        return nullStage == GL_FRAGMENT_SHADER ? nullptr : VertexColorShader::fragmentShaderSource();
    }

private:
    GLenum nullStage;
};

TEST_F(ShaderTest, NullSourceReportsAndThrowsWithNoGlObjectLeft) {
    const struct {
        const char* name;
        GLenum nullStage;
        const char* diagnostic;
        const char* message;
    } cases[] = {
        {"vertex", GL_VERTEX_SHADER, "Shader compile error: vertex source is null\n", "Cannot compile vertex shader"},
        {"fragment", GL_FRAGMENT_SHADER, "Shader compile error: fragment source is null\n",
         "Cannot compile fragment shader"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NullSourceShader shader(c.nullStage);
        StderrCapture capture;
        // Null sources fail with the same exception text as compile errors.
        EXPECT_EQ(thrownMessage([&] { shader.build(); }), c.message);
        // Exact match: the diagnostic names the stage, has no driver log, and ends in one newline.
        EXPECT_EQ(capture.text(), c.diagnostic);
        EXPECT_EQ(shader.programId(), 0u);
        EXPECT_EQ(liveShaderObjects(), 0);
        // Unlike the compile cases, nothing is cleared first: no GL error may be pending.
        expectNoGlError();
    }
}

TEST_F(ShaderTest, BuildLeavesOnlyTheLinkedProgram) {
    VertexColorShader shader;
    shader.build();
    const GLuint program = shader.programId();
    ASSERT_NE(program, 0u);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    GLint attached = -1;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 0);
    EXPECT_EQ(liveShaderObjects(), 0);
    expectNoGlError();
}

TEST_F(ShaderTest, SecondBuildReplacesTheFirstProgram) {
    VertexColorShader shader;
    shader.build();
    const GLuint first = shader.programId();
    // A live program name keeps the driver from handing the first name out again.
    const GLuint placeholder = glCreateProgram();
    shader.build();
    EXPECT_NE(shader.programId(), first);
    EXPECT_EQ(glIsProgram(first), GL_FALSE);
    EXPECT_EQ(glIsProgram(shader.programId()), GL_TRUE);
    glDeleteProgram(placeholder);
}

TEST_F(ShaderTest, UnreadUniformCountsAsAbsent) {
    VertexColorShader vertexColor;
    Texture1Shader texture1;
    TextShader text;
    Shader* shaders[] = {&vertexColor, &texture1, &text};
    // Each shader kind gets the same three refused names and the same accepted one.
    for (Shader* shader : shaders) {
        shader->build();
        for (const char* name : {"globalLight.dirLightPos", "globalLight.dirLightDir", "noSuchUniform"}) {
            SCOPED_TRACE(name);
            // The test expects these member-style names to be refused with the same message as a
            // name that never occurs in any source.
            EXPECT_EQ(thrownMessage([&] { shader->setUniform(name, false, glm::mat4(1.0f)); }),
                      "Uniform name not exists");
        }
        // uniformModel is accepted by all three shaders.
        EXPECT_EQ(thrownMessage([&] { shader->setUniform(Shader::uniformModel, false, glm::mat4(1.0f)); }), "");
    }
    expectNoGlError();
}

TEST_F(ShaderTest, SetUniformReachesAProgramThatIsNotCurrent) {
    VertexColorShader target;
    VertexColorShader other;
    target.build();
    other.build();
    glUseProgram(other.programId());

    glm::mat4 value;
    // value[column][row] = index + 0.25, column-major; for example value[0][1] is 1.25. Every
    // entry is different, so a swapped or transposed write shows up.
    for (int i = 0; i < 16; ++i) value[i / 4][i % 4] = static_cast<float>(i) + 0.25f;
    for (const char* name : {Shader::uniformModel, Shader::uniformView, Shader::uniformProjection}) {
        SCOPED_TRACE(name);
        target.setUniform(name, false, value);
        glm::mat4 stored(0.0f);
        glGetUniformfv(target.programId(), glGetUniformLocation(target.programId(), name),
                       glm::value_ptr(stored));
        // The write reached target even though other is the current program.
        EXPECT_EQ(stored, value);
    }
    // The transpose flag reaches the driver too.
    target.setUniform(Shader::uniformView, true, value);
    glm::mat4 stored(0.0f);
    glGetUniformfv(target.programId(), glGetUniformLocation(target.programId(), Shader::uniformView),
                   glm::value_ptr(stored));
    // The driver stored the transpose, so the flag is passed through and not ignored.
    EXPECT_EQ(stored, glm::transpose(value));
    // setUniform leaves the caller's current program in place.
    EXPECT_EQ(currentProgram(), static_cast<GLint>(other.programId()));
    glUseProgram(0);
    expectNoGlError();
}

TEST_F(ShaderTest, ScopesEndWithNoProgramCurrent) {
    auto outer = std::make_shared<VertexColorShader>();
    auto inner = std::make_shared<VertexColorShader>();
    outer->build();
    inner->build();
    {
        ShaderScope outerScope(outer);
        EXPECT_EQ(currentProgram(), static_cast<GLint>(outer->programId()));
        {
            ShaderScope innerScope(inner);
            EXPECT_EQ(currentProgram(), static_cast<GLint>(inner->programId()));
        }
        // Ending the inner scope does not bring back the outer program; it leaves no program
        // current.
        EXPECT_EQ(currentProgram(), 0);
    }
    EXPECT_EQ(currentProgram(), 0);
    {
        ShaderScope first(outer);
    }
    {
        ShaderScope second(inner);
    }
    // Scopes that follow one another also end with no program current.
    EXPECT_EQ(currentProgram(), 0);
    expectNoGlError();
}

TEST_F(ShaderTest, TextureScopeLeavesUnitZeroActiveWithTheTexture) {
    GLuint textures[2] = {0, 0};
    glGenTextures(2, textures);
    const struct {
        const char* name;
        std::shared_ptr<Texture1Shader> shader;
        bool setTexture;
        GLuint expected;
    } cases[] = {
        {"Texture1Shader with a texture", std::make_shared<Texture1Shader>(), true, textures[0]},
        {"TextShader with a texture", std::make_shared<TextShader>(), true, textures[0]},
        {"Texture1Shader never given one", std::make_shared<Texture1Shader>(), false, 0},
        {"TextShader never given one", std::make_shared<TextShader>(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.shader->build();
        if (c.setTexture) c.shader->setTexture(textures[0]);
        // Another texture on unit 0 and another unit active: the hook must change both.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glActiveTexture(GL_TEXTURE3);
        {
            ShaderScope scope(c.shader);
        }
        EXPECT_EQ(currentProgram(), 0);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        // The scope ends with unit 0 active, not unit 3 as the test left it.
        EXPECT_EQ(active, GL_TEXTURE0);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // Unit 0 holds the shader's texture, or 0 when it was never given one, not the texture the
        // test bound there.
        EXPECT_EQ(bound, static_cast<GLint>(c.expected));
    }
    glDeleteTextures(2, textures);
    expectNoGlError();
}

TEST_F(ShaderTest, TextShaderScalesVertexColorByCoverage) {
    const glm::vec4 color{0.2f, 0.4f, 0.6f, 0.8f};
    const struct {
        const char* name;
        GLubyte coverage;
        glm::vec4 expected;
    } cases[] = {
        {"full coverage", 255, color},
        {"no coverage", 0, glm::vec4(0.0f)},
        {"half coverage", 128, color * (128.0f / 255.0f)},
    };
    auto shader = std::make_shared<TextShader>();
    shader->build();
    shader->setUniform(Shader::uniformProjection, false, glm::mat4(1.0f));
    shader->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
    Mesh mesh("textMesh", GL_TRIANGLES);
    quillbeck::test::addQuad(mesh, {-1, -1}, {1, 1}, color);
    mesh.upload(false);
    mesh.createVertexArray(0);
    mesh.setShader(shader);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // One red-channel texel holds the coverage that the shader samples everywhere on the quad.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &c.coverage);
        // Nearest filtering without mipmaps keeps the one-level texture complete. The default
        // minification filter needs mip levels, so without this the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        shader->setTexture(texture);

        // Cleared to opaque white, so a fragment that is not written stands out.
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The quad covers the whole target, so the centre pixel comes from the shader output and
        // not from the white clear.
        mesh.render(glm::mat4(1.0f), 0);
        EXPECT_TRUE(quillbeck::test::colorNear(quillbeck::test::readAtNdc(0.0f, 0.0f), c.expected, 1));
        glDeleteTextures(1, &texture);
    }
    expectNoGlError();
}

}  // namespace
