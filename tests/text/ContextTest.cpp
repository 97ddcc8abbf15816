/*
 * Checks that destroying a text object while another OpenGL context is current leaves alone the
 * objects of that context that carry the same names. The second window's context gets textures and
 * framebuffers generated and bound until their names reach those the text object used. The object
 * is then destroyed, its messages to standard error are checked, and the second context's objects
 * must still exist. The test deletes them afterwards and makes the first context current again.
 */
#include "opengl/GlContext.h"
#include "opengl/Window.h"
#include "tests/text/TextTest.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::GlContext;
using quillbeck::test::StderrCapture;
using quillbeck::test::TextTest;

// Splits at newlines; a last line without one is kept, and empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Makes objects in the current context until `name` is one of them; returns them all.
std::vector<GLuint> makeTexturesUpTo(GLuint name) {
    // Generating only reserves names; binding each one makes it a texture object, which
    // glIsTexture in the test needs.
    std::vector<GLuint> names(name);
    glGenTextures(static_cast<GLsizei>(names.size()), names.data());
    for (GLuint texture : names) glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    return names;
}

std::vector<GLuint> makeFramebuffersUpTo(GLuint name) {
    std::vector<GLuint> names(name);
    glGenFramebuffers(static_cast<GLsizei>(names.size()), names.data());
    // Bound once each to make them framebuffers; binding 0 gives back the default framebuffer.
    for (GLuint framebuffer : names) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return names;
}

using ContextTest = TextTest;

TEST_F(ContextTest, DestroyedUnderAnotherContextLeavesThatContextsObjectsAlone) {
    text->loadFont(quillbeck::test::d2codingPath);
    text->setViewport(0, 0, width, height);
    text->drawText(u"A", {24.0f, 24.0f}, 24, {1.0f, 1.0f, 1.0f, 1.0f});
    const GLuint framebuffer = text->framebuffer;
    const GLuint colorTexture = text->colorTexture;
    // First atlas page of the 24 px size the draw above used.
    const GLuint atlas = text->atlases.at(24).front().texture;
    const GlContext::Id first = GlContext::current();

    nuv::talmo::opengl::Window second;
    quillbeck::test::WindowOptions options;
    options.width = 64;
    options.height = 64;
    options.resizable = false;
    ASSERT_EQ(quillbeck::test::createWindow(second, options), 0);
    ASSERT_NE(GlContext::current(), first);
    // Names are counted per context: the second one's objects get the same numbers.
    const std::vector<GLuint> textures = makeTexturesUpTo(std::max(colorTexture, atlas));
    const std::vector<GLuint> framebuffers = makeFramebuffersUpTo(framebuffer);
    // Preconditions: the names are live in the second context, so deleting them would show.
    ASSERT_TRUE(glIsTexture(colorTexture));
    ASSERT_TRUE(glIsTexture(atlas));
    ASSERT_TRUE(glIsFramebuffer(framebuffer));

    StderrCapture capture;
    // Destroyed while the second context is current.
    text.reset();
    const std::vector<std::string> lines = linesOf(capture.text());
    const auto wrote = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(wrote("Text framebuffer and colour texture left alone: the OpenGL context it was made in is not current"));
    EXPECT_TRUE(wrote("Glyph atlas texture left alone: the OpenGL context it was made in is not current"));
    EXPECT_TRUE(glIsTexture(colorTexture));
    EXPECT_TRUE(glIsTexture(atlas));
    EXPECT_TRUE(glIsFramebuffer(framebuffer));

    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    glDeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
    // The second window gives the first context back when it is destroyed.
    GlContext::makeCurrent(first);
}

}  // namespace
