#pragma once

#include "opengl/text/TextBox.h"

namespace nuv::talmo::opengl::object {

// The box Text::drawText() and Text::measureText() wrap and align text in (see text::TextBox).
using TextAlign = text::TextAlign;
using VerticalAlign = text::VerticalAlign;
using TextBox = text::TextBox;

}  // namespace nuv::talmo::opengl::object
