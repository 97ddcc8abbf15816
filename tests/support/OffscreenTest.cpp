/*
 * Builds the fixture's offscreen target once the window exists. The target is a targetSize square
 * RGBA8 colour texture plus a 24-bit depth renderbuffer, attached to a framebuffer and checked for
 * completeness before the viewport and state are set. TearDown unbinds and deletes them before
 * GlTest::TearDown runs, so any error from the deletions is still reported. projectToPixel repeats
 * the transform to window coordinates on the CPU to predict which pixel a point lands on.
 */
#include "tests/support/OffscreenTest.h"

#include <cmath>

namespace quillbeck::test {

void OffscreenTest::SetUp() {
    GlTest::SetUp();
    // Without a window there is no context to make GL objects in, so the rest is skipped.
    if (HasFatalFailure()) return;

    glGenTextures(1, &colorTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, targetSize, targetSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minification filter uses mipmaps, which this single-level texture lacks; NEAREST
    // keeps it complete if it is sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, targetSize, targetSize);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    glViewport(0, 0, targetSize, targetSize);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    clearTarget();
    expectNoGlError();
}

void OffscreenTest::TearDown() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Zero means SetUp stopped before making that object, so there is nothing to delete.
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (depthBuffer != 0) glDeleteRenderbuffers(1, &depthBuffer);
    if (colorTexture != 0) glDeleteTextures(1, &colorTexture);
    GlTest::TearDown();
}

std::vector<glm::u8vec4> OffscreenTest::readTarget() const {
    return readPixels(0, 0, targetSize, targetSize);
}

void OffscreenTest::clearTarget() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

glm::ivec2 projectToPixel(const glm::mat4& modelViewProjection, glm::vec3 point) {
    const glm::vec4 clip = modelViewProjection * glm::vec4(point, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    // Maps NDC -1..1 onto 0..targetSize: an NDC x of 0 gives (0 + 1) * 0.5 * 128 = 64, the middle
    // column.
    const glm::vec2 window = (ndc + 1.0f) * 0.5f * static_cast<float>(OffscreenTest::targetSize);
    // floor rather than truncation, so a point at window x -0.5 gives column -1, not 0.
    return glm::ivec2(static_cast<int>(std::floor(window.x)), static_cast<int>(std::floor(window.y)));
}

}  // namespace quillbeck::test
