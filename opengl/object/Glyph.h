#pragma once

#include "opengl/text/Glyph.h"

namespace nuv::talmo::opengl::object {

// The text overlay's glyph record is the text engine's.
using Glyph = text::Glyph;

}  // namespace nuv::talmo::opengl::object
