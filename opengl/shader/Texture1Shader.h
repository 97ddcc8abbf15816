#pragma once

#include "opengl/Shader.h"

namespace nuv::talmo::opengl::shader {

// Draws the texel of one 2D texture, sampled from unit 0 ("texture1").
class Texture1Shader : public Shader {
public:
    const char* fragmentShaderSource() override;
    // Leaves unit 0 active with `texture` bound; nothing unbinds it afterwards.
    void onUse() override;

    // The shader does not own the texture.
    void setTexture(GLuint texture);
    GLuint getTexture() const { return texture; }

protected:
    GLuint texture = 0;
};

}  // namespace nuv::talmo::opengl::shader
