#pragma once

#include "opengl/shader/Texture1Shader.h"

namespace nuv::talmo::opengl::textgl {

// A colour glyph (emoji) in its own colours: the premultiplied RGBA of a colour glyph atlas
// times the vertex colour's alpha, so the caller's alpha still fades it.
class ColourGlyphShader : public shader::Texture1Shader {
public:
    const char* fragmentShaderSource() override;
};

}  // namespace nuv::talmo::opengl::textgl
