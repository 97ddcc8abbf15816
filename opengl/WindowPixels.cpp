// Window: reading the default framebuffer back, screenshots, the pixel projection and
// projecting world points to pixels.

#include "opengl/Window.h"

#include "opengl/Messages.h"
#include "opengl/PngFile.h"
#include "opengl/gl/PixelReadback.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace nuv::talmo::opengl {

namespace {

// The framebuffer and scissor state readPixels() changes, put back when it ends, so that a
// caller with its own framebuffer bound keeps it (the pack state is gl::readPixelsTopRowFirst's
// to keep). Leaves the default framebuffer bound for reading and drawing.
class ReadStateScope {
public:
    ReadStateScope() {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGetIntegerv(GL_READ_BUFFER, &defaultReadBuffer);
        glDisable(GL_SCISSOR_TEST);
    }

    ~ReadStateScope() {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(static_cast<GLenum>(defaultReadBuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }

    ReadStateScope(const ReadStateScope&) = delete;
    ReadStateScope& operator=(const ReadStateScope&) = delete;

private:
    GLint readFramebuffer = 0;
    GLint drawFramebuffer = 0;
    GLint renderbuffer = 0;
    GLboolean scissor = GL_FALSE;
    GLint defaultReadBuffer = GL_BACK;
};

// A single-sampled copy of the default framebuffer's back buffer, bound for reading while
// it lives. Mesa reads a multisampled window's pixels back unresolved (edges without their
// antialiasing); a blit resolves them as the swap does.
class ResolvedCopy {
public:
    ResolvedCopy(GLsizei width, GLsizei height) {
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glReadBuffer(GL_BACK);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    }
    ~ResolvedCopy() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
    }

    ResolvedCopy(const ResolvedCopy&) = delete;
    ResolvedCopy& operator=(const ResolvedCopy&) = delete;

private:
    GLuint colour = 0;
    GLuint framebuffer = 0;
};

}  // namespace

// Why the window's pixels cannot be read now, or null when they can.
const char* Window::pixelsUnavailable() const {
    if (context() == nullptr) return "the window was not created";
    // Another window's context would read that window's framebuffer.
    if (GlContext::current() != context()) return "the window's OpenGL context is not current";
    if (framebufferWidth == 0 || framebufferHeight == 0) return "the framebuffer is empty (0 x 0)";
    return nullptr;
}

Image Window::readPixels() const {
    if (const char* reason = pixelsUnavailable()) {
        MessageLine() << "Cannot read pixels: " << reason;
        return {};
    }
    return readFramebuffer();
}

Image Window::readFramebuffer() const {
    ReadStateScope scope;
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    std::optional<ResolvedCopy> resolved;
    if (sampleBuffers > 0) {
        resolved.emplace(static_cast<GLsizei>(framebufferWidth), static_cast<GLsizei>(framebufferHeight));
    } else {
        glReadBuffer(GL_BACK);
    }
    return gl::readPixelsTopRowFirst(static_cast<int>(framebufferWidth), static_cast<int>(framebufferHeight));
}

bool Window::saveScreenshot(const std::string& path) const {
    std::string reason;
    if (const char* unavailable = pixelsUnavailable()) {
        reason = unavailable;
    } else {
        reason = writePngFile(path, readFramebuffer());
    }
    if (reason.empty()) return true;
    MessageLine() << "Cannot save screenshot \"" << path << "\": " << reason;
    return false;
}

glm::mat4 Window::pixelProjection() const {
    // A minimised window's 0 x 0 would divide by zero.
    const float right = static_cast<float>(std::max(framebufferWidth, 1u));
    const float bottom = static_cast<float>(std::max(framebufferHeight, 1u));
    return glm::ortho(0.0f, right, bottom, 0.0f, -1.0f, 1.0f);
}

std::optional<glm::vec2> Window::projectToPixels(glm::vec3 world) {
    // Before create() there are no providers; the camera's own matrices are what they would give.
    const glm::mat4 projection = projectionProvider ? projectionProvider(this) : projectionMatrix();
    const glm::mat4 view = viewProvider ? viewProvider(this) : viewMatrix();
    const glm::vec4 clip = projection * view * glm::vec4(world, 1.0f);
    // w <= 0: at or behind the eye (perspective); |z| > w: beyond the near or far plane.
    if (!(clip.w > 0.0f) || clip.z < -clip.w || clip.z > clip.w) return std::nullopt;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const glm::vec2 size{static_cast<float>(framebufferWidth), static_cast<float>(framebufferHeight)};
    const glm::vec2 pixels{(ndc.x + 1.0f) * 0.5f * size.x, (1.0f - ndc.y) * 0.5f * size.y};
    if (!std::isfinite(pixels.x) || !std::isfinite(pixels.y)) return std::nullopt;
    return pixels;
}

}  // namespace nuv::talmo::opengl
