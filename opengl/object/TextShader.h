#pragma once

#include "opengl/shader/Texture1Shader.h"

namespace nuv::talmo::opengl::object {

// Vertex colour times the coverage in the red channel of a one-channel glyph atlas, in all
// four components: the output is premultiplied.
class TextShader : public shader::Texture1Shader {
public:
    const char* fragmentShaderSource() override;
};

}  // namespace nuv::talmo::opengl::object
