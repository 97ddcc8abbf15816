#pragma once

// Material lives in opengl/Material.h; this path and the name object::Material stay for
// code written against them.
#include "opengl/Material.h"

namespace nuv::talmo::opengl::object {

using Material = opengl::Material;

}  // namespace nuv::talmo::opengl::object
