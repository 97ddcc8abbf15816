#pragma once

// PolygonModeScope lives with the other GL state scopes in opengl/gl/; this path and the name
// stay for code written against them.
#include "opengl/gl/PolygonModeScope.h"

namespace nuv::talmo::opengl {

using PolygonModeScope = gl::PolygonModeScope;

}  // namespace nuv::talmo::opengl
