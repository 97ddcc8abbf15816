#pragma once

// The atlas pages are part of the text's GL side (opengl/textgl/); Text's `atlases` holds them
// under the name object::GlyphAtlas, which stays.
#include "opengl/textgl/GlyphAtlas.h"

namespace nuv::talmo::opengl::object {

using GlyphAtlas = textgl::GlyphAtlas;

}  // namespace nuv::talmo::opengl::object
