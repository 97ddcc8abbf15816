#pragma once

// Bounds is shared by Window and Model and lives in opengl/Bounds.h; this path and the name
// object::Bounds stay for code written against them.
#include "opengl/Bounds.h"

namespace nuv::talmo::opengl::object {

using Bounds = opengl::Bounds;

}  // namespace nuv::talmo::opengl::object
