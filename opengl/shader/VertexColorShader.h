#pragma once

#include "opengl/Shader.h"

namespace nuv::talmo::opengl::shader {

// Draws every vertex in its own colour.
class VertexColorShader : public Shader {
public:
    const char* fragmentShaderSource() override;
};

}  // namespace nuv::talmo::opengl::shader
