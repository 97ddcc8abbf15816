#pragma once

#include "opengl/shader/Texture1Shader.h"

#include <GL/glew.h>

#include <memory>

namespace nuv::talmo::opengl::textgl {

// Drivers build the pipeline of a program for the state it is drawn with at its first draw:
// llvmpipe compiles vertex, triangle set-up and fragment code with LLVM there, which costs
// more than rasterising a few thousand glyphs. buildGlyphPipeline() makes that draw early,
// with one quad of no area through `shader` and the state of the glyph pass (blending with
// premultiplied "over", a one-channel linear, clamped texture on unit 0, filled polygons, no
// scissor) into `framebuffer`, the offscreen target, so the first drawText() finds its
// pipeline built. The quad covers no pixel: the target keeps every texel.
//
// The caller's program, vertex array, array buffer, active texture unit and texture on unit
// 0, blending and blend factors, scissor, polygon mode, culling and colour mask come back at
// the end, and the default framebuffer is bound; `shader` names no texture afterwards. The
// build is moved, not saved: the first use of the object costs as much as before.
//
// Threading: the thread whose GL context is current.
void buildGlyphPipeline(GLuint framebuffer, const std::shared_ptr<shader::Texture1Shader>& shader);

}  // namespace nuv::talmo::opengl::textgl
