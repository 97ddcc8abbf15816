#pragma once

#include "opengl/gl/GlOwner.h"

#include <GL/glew.h>

namespace nuv::talmo::opengl::textgl {

// Text's offscreen target: a framebuffer with one RGBA texture of width x height texels,
// linearly filtered, as colour attachment 0, and no depth or stencil. The names are Text's
// own fields; these functions make and delete what they name.

// Makes the target into `framebuffer` and `texture`, recording the current context in
// `owner`, and clears its texels to transparent once, keeping the caller's clear colour and
// scissor state. Returns false after one line when the target cannot be made: "Framebuffer
// not completed", with ": <w> x <h> is a negative size" or ": <w> x <h> exceeds the <n> texel
// limit" when that is checked before any GL call (the names then stay 0; after GL's own
// refusal they name what was made). Leaves the default framebuffer bound.
bool makeOffscreenTarget(int width, int height, GLuint& framebuffer, GLuint& texture, gl::GlOwner& owner);
// Deletes the target while the context it was made in is current (otherwise one line leaves
// it alone) and sets both names to 0.
void deleteOffscreenTarget(GLuint& framebuffer, GLuint& texture, gl::GlOwner& owner);

}  // namespace nuv::talmo::opengl::textgl
