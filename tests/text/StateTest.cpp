// GL state a caller set survives the overlay's calls, whatever path a call takes.

#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"
#include "opengl/shader/Texture1Shader.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using quillbeck::test::d2codingPath;
using quillbeck::test::D2CodingTest;
using quillbeck::test::TextTest;


// box holds x, y, width and height in the order glScissor takes them.
struct ScissorCase {
    const char* name;
    bool enabled;
    glm::ivec4 box;
};

void PrintTo(const ScissorCase& testCase, std::ostream* out) { *out << testCase.name; }

class ScissorStateTest : public D2CodingTest, public ::testing::WithParamInterface<ScissorCase> {};

// The calls run in order against one object. Each render makes the next drawText clear the
// texture, and the paragraph enlarges the area that later calls cover, so each call follows the
// path its name describes.
TEST_P(ScissorStateTest, EveryCallLeavesScissorAsFound) {
    const std::u16string paragraph = u"A paragraph wide and tall enough\nthat its rectangle is cleared\nwith the "
                                     u"whole texture,\nmore than a twentieth of it.\nOne more line.\nAnd one more.";
    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"setViewport", [&] { text->setViewport(0, 0, width, height); }},
        {"drawText, nothing to clear", [&] { text->drawText(u"A", {24.0f, 24.0f}, 24, white); }},
        {"render", [&] { text->render(); }},
        {"drawText, small area cleared", [&] { text->drawText(u"B", {60.0f, 24.0f}, 24, white); }},
        {"drawText, adding to the texture", [&] { text->drawText(paragraph, {24.0f, 60.0f}, 24, white); }},
        {"render of a large area", [&] { text->render(); }},
        {"drawText, whole texture cleared", [&] { text->drawText(u"C", {24.0f, 24.0f}, 24, white); }},
        {"render again", [&] { text->render(); }},
        {"drawText, texture kept", [&] { text->drawText(u"C", {24.0f, 24.0f}, 24, white); }},
        {"render without text", [&] {
             text->drawText(u"", {24.0f, 24.0f}, 24, white);
             text->render();
         }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        // Scissor state is set again before every call, so each call is judged on its own and an
        // earlier change cannot hide a later one.
        if (GetParam().enabled) {
            glEnable(GL_SCISSOR_TEST);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glScissor(GetParam().box.x, GetParam().box.y, GetParam().box.z, GetParam().box.w);
        call.call();
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, GetParam().enabled);
        // Starts at -1 so that a query which wrote nothing fails the comparison.
        glm::ivec4 box{-1};
        glGetIntegerv(GL_SCISSOR_BOX, &box.x);
        EXPECT_EQ(box, GetParam().box);
    }
    expectNoGlError();
}

// OffWithABox checks that the box is kept even while scissoring is off.
INSTANTIATE_TEST_SUITE_P(, ScissorStateTest,
                         ::testing::Values(ScissorCase{"Off", false, {0, 0, 1280, 720}},
                                           ScissorCase{"OffWithABox", false, {10, 20, 30, 40}},
                                           ScissorCase{"On", true, {100, 200, 300, 250}}),
                         [](const ::testing::TestParamInfo<ScissorCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TextTest, SetViewportKeepsTheClearColour) {
    text->loadFont(d2codingPath);
    const glm::vec4 callers{0.25f, 0.5f, 0.75f, 1.0f};
    glClearColor(callers.r, callers.g, callers.b, callers.a);
    text->setViewport(0, 0, width, height);
    glm::vec4 after{0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, &after.r);
    // The caller's clear colour must survive even though the new texture gets cleared.
    EXPECT_EQ(after, callers);
    // The new texture is transparent: the texture a clearing drawText() would leave.
    for (const glm::u8vec4 texel : quillbeck::test::readTexture(text->colorTexture, width, height)) {
        // Every texel must be zero, the same transparent texture that a clearing drawText() leaves
        // behind.
        ASSERT_EQ(texel, glm::u8vec4(0));
    }
    expectNoGlError();
}

// setViewport() draws through the glyph pass once, so that the driver builds its pipeline
// before the first drawText(): the bindings and blend state that draw changes stay the
// caller's.
TEST_F(TextTest, SetViewportKeepsTheCallersBindingsAndBlending) {
    text->loadFont(d2codingPath);
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    GLuint texture = 0;
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    glGenTextures(1, &texture);
    nuv::talmo::opengl::shader::Texture1Shader callers;
    callers.build();
    const GLuint program = callers.programId();
    // The caller's texture is bound on unit 0 while unit 3 stays active, so the checks can catch a
    // change to the active unit and a change to unit 0's binding separately.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE3);
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnable(GL_BLEND);
    // Each of the four factors is different, so a pass that reset any one of them would be caught.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);

    text->setViewport(0, 0, width, height);

    const auto integer = [](GLenum name) {
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    };
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program));
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(vertexArray));
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    // Switches to unit 0 so the query reads the binding made there.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_ONE);
    EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_ZERO);
    expectNoGlError();

    // Unbinds and deletes the caller's objects so later tests do not inherit them.
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
}

}  // namespace
