#pragma once

// GlOwner lives with the other GL helpers in opengl/gl/; this path and the name stay for code
// written against them.
#include "opengl/gl/GlOwner.h"

namespace nuv::talmo::opengl {

using GlOwner = gl::GlOwner;

}  // namespace nuv::talmo::opengl
