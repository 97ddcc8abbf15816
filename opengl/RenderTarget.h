#pragma once

#include "opengl/gl/GlOwner.h"
#include "opengl/Image.h"

#include <GL/glew.h>

#include <array>
#include <string>

namespace nuv::talmo::opengl {

// An offscreen picture to draw into: an RGBA8 colour texture and a depth buffer of the same
// size, for picture-in-picture, minimaps and post-process passes.
//
//     RenderTarget target(256, 256, 4);
//     {
//         RenderTarget::Scope scope = target.bind();   // drawing goes to the target now
//         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
//         scene.render(...);
//     }                                                // the caller's framebuffer is back
//     shader->setTexture(target.colorTexture());       // Texture1Shader draws it
//
// Multisampling: with `samples` > 0 drawing goes to multisampled colour and depth buffers,
// and the colour texture is single-sampled. The samples are resolved into the texture when
// a scope of the target ends, and by readPixels(); so colorTexture() holds what was drawn up
// to the end of the last scope (while a scope is still open it holds the previous picture).
// Without multisampling the texture is drawn into directly.
//
// The colour texture samples linearly, clamps to its edges and has no mipmaps; its rows run
// bottom to top as GL's do. Its contents after construction or resize() are undefined until
// drawn: clear them first.
//
// Errors: a side outside 1 to the driver's largest renderbuffer and texture size, a
// negative sample count or one above GL_MAX_SAMPLES, or a framebuffer the driver will not
// complete each write one line "Cannot create render target <w> x <h> (<n> samples):
// <reason>" and throw std::runtime_error with that line, as Texture and Shader do; no GL name
// is left behind. Without a current context the constructor throws as GlContext::require
// does. resize() refuses the same way ("Cannot resize render target ...", also when the
// target's context is not current) and then leaves the target as it was, still drawable.
// bind() with the target's context not current writes "Cannot bind render target: the
// OpenGL context it was made in is not current" and gives a scope that changes nothing.
//
// Ownership and threading: the GL names belong to the object and to the context current
// when it was made; the destructor deletes them only while that context is current. Not
// copyable or movable (an open scope points at it). Use it on the thread whose context is
// current; a scope must end before its target is destroyed.
class RenderTarget {
public:
    // Binds the target for drawing and reading and sets the viewport to the whole target;
    // at its end resolves a multisampled target and gives back the draw and read
    // framebuffers and the viewport the caller had. Scopes nest, also of different targets:
    // each gives back what was bound when it began.
    class [[nodiscard]] Scope {
    public:
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class RenderTarget;
        explicit Scope(RenderTarget& target);

        RenderTarget& target;
        bool active = false;  // false when the target's context was not current
        GLint drawFramebuffer = 0;
        GLint readFramebuffer = 0;
        std::array<GLint, 4> viewport{};
    };

    RenderTarget(int width, int height, int samples = 0);
    ~RenderTarget();

    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    Scope bind();

    // Gives the target a new size, with the same sample count; the new contents are
    // undefined. The framebuffer names stay, the colour texture is a new one: take
    // colorTexture() again. Inside an open scope of the target, drawing goes on into the new
    // buffers and the viewport follows. Refused as the constructor refuses, changing nothing.
    void resize(int width, int height);

    // The picture as RGBA8, top row first (as Window::readPixels): what was drawn so far,
    // resolved first when multisampled, also inside an open scope. Leaves the caller's
    // framebuffer and pack state as it was. Without the context it was made in current:
    // "Cannot read pixels: the render target's OpenGL context is not current" and an empty
    // image.
    Image readPixels() const;

    // The single-sampled colour texture (GL_TEXTURE_2D, RGBA8).
    GLuint colorTexture() const { return buffers.texture; }
    // The framebuffer drawing goes to (the multisampled one when multisampled).
    GLuint framebuffer() const { return buffers.drawFramebuffer; }
    int width() const { return buffers.width; }
    int height() const { return buffers.height; }
    // As requested; the driver may use more.
    int samples() const { return buffers.samples; }

private:
    // Every GL name of one size. Single-sampled, the draw framebuffer holds the texture and
    // the depth buffer, and the others are 0; multisampled, it holds the two multisampled
    // renderbuffers and the resolve framebuffer holds the texture.
    struct Buffers {
        int width = 0;
        int height = 0;
        int samples = 0;
        GLuint texture = 0;
        GLuint depth = 0;
        GLuint colourSamples = 0;
        GLuint drawFramebuffer = 0;
        GLuint resolveFramebuffer = 0;
    };

    // Makes a texture and depth buffer (and multisampled colour buffer) of this size into
    // `buffers` and attaches them; the reason when the driver will not complete the
    // framebuffers, "" otherwise.
    std::string attach(int width, int height);
    static void attachToFramebuffers(const Buffers& attached);
    static void deleteAttachments(Buffers& attached);
    // Deletes every name under the one deletion rule and forgets them.
    void releaseAll();
    // Copies the samples into the texture; leaves the resolve framebuffer bound for drawing
    // and the multisampled one for reading. Nothing when not multisampled.
    void resolve() const;

    gl::GlOwner context;
    Buffers buffers;
    int openScopes = 0;
};

}  // namespace nuv::talmo::opengl
