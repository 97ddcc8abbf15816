/*
 * Offscreen render targets are built from GL objects made with direct state access. They are
 * checked against driver limits first and must be completed by the driver before use. The
 * constructor and resize() share attach(), which makes fresh attachments into buffers; resize()
 * keeps a copy of the old set so it can put it back on failure. Scopes save the caller's bindings
 * and viewport, bind the draw framebuffer and count themselves in openScopes; ending one resolves
 * multisampled colour into the texture before restoring. readPixels() resolves too, then reads
 * from whichever framebuffer holds the texture.
 */
#include "opengl/RenderTarget.h"

#include "opengl/GlContext.h"
#include "opengl/Messages.h"
#include "opengl/gl/PixelReadback.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

namespace nuv::talmo::opengl {

namespace {

GLint integerOf(GLenum parameter) {
    GLint value = 0;
    glGetIntegerv(parameter, &value);
    return value;
}

// Why a target of this size and sample count cannot be made, or "" when it can.
std::string refusalOf(int width, int height, int samples) {
    // Both the texture and the renderbuffers take this size, so the smaller limit decides: with
    // limits 16384 and 8192, a side of 10000 is refused.
    const GLint maxSide = std::min(integerOf(GL_MAX_TEXTURE_SIZE), integerOf(GL_MAX_RENDERBUFFER_SIZE));
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) {
        return "each side must be 1 to " + std::to_string(maxSide) + " pixels";
    }
    const GLint maxSamples = integerOf(GL_MAX_SAMPLES);
    if (samples < 0 || samples > maxSamples) {
        return "the sample count must be 0 to " + std::to_string(maxSamples) + " (GL_MAX_SAMPLES)";
    }
    return "";
}

// report() writes the line once and hands it back, so the exception carries the same text without
// a second diagnostic.
[[noreturn]] void fail(const char* verb, int width, int height, int samples, const std::string& reason) {
    MessageLine line;
    line << "Cannot " << verb << " render target " << width << " x " << height << " (" << samples
         << " samples): " << reason;
    throw std::runtime_error(line.report());
}

// The scissor test is the one per-fragment test a blit obeys; off for the life of the scope.
class NoScissorScope {
public:
    // Remembers whether the test was on, so only a test this scope turned off is turned back on.
    NoScissorScope() : enabled(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE) {
        if (enabled) glDisable(GL_SCISSOR_TEST);
    }
    ~NoScissorScope() {
        if (enabled) glEnable(GL_SCISSOR_TEST);
    }
    NoScissorScope(const NoScissorScope&) = delete;
    NoScissorScope& operator=(const NoScissorScope&) = delete;

private:
    bool enabled;
};

}  // namespace

RenderTarget::RenderTarget(int width, int height, int samples) {
    const GlContext::Id current = GlContext::require("RenderTarget");
    if (const std::string reason = refusalOf(width, height, samples); !reason.empty()) {
        fail("create", width, height, samples, reason);
    }
    glCreateFramebuffers(1, &buffers.drawFramebuffer);
    // A single-sampled target keeps resolveFramebuffer at 0; attach() skips it then, and GL
    // ignores name 0 when deleting.
    if (samples > 0) glCreateFramebuffers(1, &buffers.resolveFramebuffer);
    buffers.samples = samples;
    // Recorded before attach, so the releaseAll on its failure path deletes the framebuffers and
    // whatever attach made.
    context.record(current);
    const std::string reason = attach(width, height);
    if (!reason.empty()) {
        releaseAll();
        fail("create", width, height, samples, reason);
    }
}

RenderTarget::~RenderTarget() {
    releaseAll();
}

void RenderTarget::releaseAll() {
    if (context.release("RenderTarget")) {
        deleteAttachments(buffers);
        glDeleteFramebuffers(1, &buffers.drawFramebuffer);
        glDeleteFramebuffers(1, &buffers.resolveFramebuffer);
    }
    buffers = Buffers{};
}

void RenderTarget::resize(int width, int height) {
    const int samples = buffers.samples;
    // Checked before any GL call, since the new names must belong to the context that owns the
    // framebuffers.
    if (GlContext::current() != context.context()) {
        fail("resize", width, height, samples, "the OpenGL context it was made in is not current");
    }
    if (const std::string reason = refusalOf(width, height, samples); !reason.empty()) {
        fail("resize", width, height, samples, reason);
    }
    // attach() overwrites the texture and renderbuffer names in buffers and attaches the new ones,
    // while the framebuffer names stay; this copy is how the old attachments are found again.
    const Buffers previous = buffers;
    if (const std::string reason = attach(width, height); !reason.empty()) {
        Buffers failed = buffers;
        buffers = previous;
        // The framebuffers still point at the failed attachments, so the old ones are attached
        // again before the new ones are deleted.
        attachToFramebuffers(buffers);
        deleteAttachments(failed);
        fail("resize", width, height, samples, reason);
    }
    Buffers replaced = previous;
    deleteAttachments(replaced);
    // An open scope draws on, into the new size.
    if (openScopes > 0) glViewport(0, 0, width, height);
}

std::string RenderTarget::attach(int width, int height) {
    // Creates new names without deleting the ones already in buffers; the caller keeps or frees
    // those.
    glCreateTextures(GL_TEXTURE_2D, 1, &buffers.texture);
    glTextureStorage2D(buffers.texture, 1, GL_RGBA8, width, height);
    // One level, so sampling needs no mipmaps; clamped, so a filtered edge does not wrap.
    glTextureParameteri(buffers.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(buffers.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(buffers.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(buffers.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glCreateRenderbuffers(1, &buffers.depth);
    if (buffers.samples > 0) {
        // Depth and colour use the same sample count, which the driver needs for a complete
        // framebuffer.
        glNamedRenderbufferStorageMultisample(buffers.depth, buffers.samples, GL_DEPTH_COMPONENT24, width, height);
        glCreateRenderbuffers(1, &buffers.colourSamples);
        glNamedRenderbufferStorageMultisample(buffers.colourSamples, buffers.samples, GL_RGBA8, width, height);
    } else {
        glNamedRenderbufferStorage(buffers.depth, GL_DEPTH_COMPONENT24, width, height);
    }
    buffers.width = width;
    buffers.height = height;
    attachToFramebuffers(buffers);
    // Checks the resolve framebuffer as well when multisampled; a status other than complete comes
    // back as text, its value printed in hex.
    for (GLuint framebuffer : {buffers.drawFramebuffer, buffers.resolveFramebuffer}) {
        if (framebuffer == 0) continue;
        const GLenum status = glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            std::ostringstream reason;
            reason << "the driver did not complete the framebuffer (status 0x" << std::hex << status << ")";
            return reason.str();
        }
    }
    return "";
}

// Only the draw framebuffer gets depth; the resolve framebuffer receives colour alone, which is
// all resolve() copies.
void RenderTarget::attachToFramebuffers(const Buffers& attached) {
    if (attached.samples > 0) {
        glNamedFramebufferRenderbuffer(attached.drawFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       attached.colourSamples);
        glNamedFramebufferTexture(attached.resolveFramebuffer, GL_COLOR_ATTACHMENT0, attached.texture, 0);
    } else {
        glNamedFramebufferTexture(attached.drawFramebuffer, GL_COLOR_ATTACHMENT0, attached.texture, 0);
    }
    glNamedFramebufferRenderbuffer(attached.drawFramebuffer, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, attached.depth);
}

void RenderTarget::deleteAttachments(Buffers& attached) {
    glDeleteTextures(1, &attached.texture);
    glDeleteRenderbuffers(1, &attached.depth);
    glDeleteRenderbuffers(1, &attached.colourSamples);
    attached.texture = 0;
    attached.depth = 0;
    attached.colourSamples = 0;
}

void RenderTarget::resolve() const {
    if (buffers.samples == 0) return;
    // With scissoring on, the blit would copy only the scissor box.
    const NoScissorScope noScissor;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, buffers.drawFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, buffers.resolveFramebuffer);
    // The same rectangle on both sides, as a blit out of a multisampled framebuffer requires;
    // nearest filtering, since nothing is scaled.
    glBlitFramebuffer(0, 0, buffers.width, buffers.height, 0, 0, buffers.width, buffers.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
}

RenderTarget::Scope RenderTarget::bind() {
    return Scope(*this);
}

RenderTarget::Scope::Scope(RenderTarget& target) : target(target) {
    if (GlContext::current() != target.context.context()) {
        MessageLine() << "Cannot bind render target: the OpenGL context it was made in is not current";
        return;
    }
    active = true;
    // Draw and read bindings are saved separately, since binding GL_FRAMEBUFFER below replaces
    // both.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    glBindFramebuffer(GL_FRAMEBUFFER, target.buffers.drawFramebuffer);
    glViewport(0, 0, target.buffers.width, target.buffers.height);
    // Counted so that resize() knows a scope is open and moves the viewport.
    ++target.openScopes;
}

RenderTarget::Scope::~Scope() {
    if (!active) return;
    --target.openScopes;
    // resolve() rebinds both framebuffers, so it runs before the caller's bindings are restored.
    target.resolve();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

Image RenderTarget::readPixels() const {
    if (GlContext::current() != context.context()) {
        MessageLine() << "Cannot read pixels: the render target's OpenGL context is not current";
        return {};
    }
    // Saved because resolve() and the read binding below change both bindings.
    const GLint drawBinding = integerOf(GL_DRAW_FRAMEBUFFER_BINDING);
    const GLint readBinding = integerOf(GL_READ_FRAMEBUFFER_BINDING);
    resolve();
    // The texture lives in the resolve framebuffer when multisampled, in the draw framebuffer
    // otherwise.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, buffers.samples > 0 ? buffers.resolveFramebuffer : buffers.drawFramebuffer);
    Image image = gl::readPixelsTopRowFirst(buffers.width, buffers.height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    return image;
}

}  // namespace nuv::talmo::opengl
