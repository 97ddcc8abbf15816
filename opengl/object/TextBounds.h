#pragma once

#include "opengl/text/TextBounds.h"

namespace nuv::talmo::opengl::object {

// Text::measureText() gives the text engine's bounds.
using TextBounds = text::TextBounds;

}  // namespace nuv::talmo::opengl::object
