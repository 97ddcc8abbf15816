#include "opengl/textgl/OffscreenTarget.h"

#include "opengl/GlContext.h"
#include "opengl/Messages.h"
#include "opengl/gl/FillStateScope.h"
#include "opengl/gl/ScissorScope.h"

#include <glm/glm.hpp>

#include <string>

namespace nuv::talmo::opengl::textgl {

namespace {

// Why no offscreen target of this size can be made, checked before GL would reject it with
// an error left pending; empty when GL may try.
std::string targetSizeProblem(int width, int height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width < 0 || height < 0) return size + " is a negative size";
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    if (width > limit || height > limit) return size + " exceeds the " + std::to_string(limit) + " texel limit";
    return {};
}

// A new texture's texels are undefined; cleared once, all later clears can be limited to
// what was drawn. The caller's clear colour and scissor state are kept.
void clearNewTarget() {
    glm::vec4 callerClearColour{0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, &callerClearColour.r);
    gl::ScissorScope scissor;
    scissor.disable();
    const gl::FillStateScope fill;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(callerClearColour.r, callerClearColour.g, callerClearColour.b, callerClearColour.a);
}

}  // namespace

bool makeOffscreenTarget(int width, int height, GLuint& framebuffer, GLuint& texture, gl::GlOwner& owner) {
    if (const std::string problem = targetSizeProblem(width, height); !problem.empty()) {
        MessageLine() << "Framebuffer not completed: " << problem;
        return false;
    }
    owner.record(GlContext::current());
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) clearNewTarget();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        MessageLine() << "Framebuffer not completed";
        return false;
    }
    return true;
}

void deleteOffscreenTarget(GLuint& framebuffer, GLuint& texture, gl::GlOwner& owner) {
    if (owner.release("Text framebuffer and colour texture") && framebuffer != 0) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    framebuffer = 0;
    texture = 0;
}

}  // namespace nuv::talmo::opengl::textgl
