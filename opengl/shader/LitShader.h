#pragma once

#include "opengl/Shader.h"

#include <glm/glm.hpp>

namespace nuv::talmo::opengl::shader {

// Diffuse lighting from one directional light fixed to the camera, plus ambient light.
//
// Base colour = base colour factor x texel of the base colour texture (when one is set)
// x vertex colour; the pixel is base colour x (ambient + light x max(0, n . l)), with n the
// surface normal and l the light direction, both in view space. Texture texels are read as
// linear values (sRGB textures are decoded by the sampler) and the result is written
// sRGB-encoded, so a fully lit texel shows the colour stored in its image.
//
// The material (factor, texture) and the light are plain fields; onUse() uploads them with
// the typed setUniform and binds the texture to unit 0, so set them before a mesh is drawn.
// The shader does not own the texture.
//
// Uniforms: "matModel", "matView", "matProjection", "baseColorFactor" (vec4),
// "baseColorTexture" (sampler2D, unit 0), "hasBaseColorTexture" (int), "lightDirection"
// (vec3, view space, towards the light), "lightColor" (vec3), "ambientColor" (vec3).
//
// Errors and threading as for Shader.
class LitShader : public Shader {
public:
    // From above, to the right of and behind the camera, so that faces turned straight to
    // the camera are lit but not flat.
    static constexpr glm::vec3 defaultLightDirection{0.3f, 0.5f, 1.0f};
    static constexpr glm::vec3 defaultLightColor{0.8f};
    static constexpr glm::vec3 defaultAmbientColor{0.2f};

    const char* vertexShaderSource() override;
    const char* fragmentShaderSource() override;
    void onUse() override;

    void setBaseColorFactor(glm::vec4 factor) { baseColorFactor = factor; }
    // 0 draws without a texture.
    void setBaseColorTexture(GLuint texture) { baseColorTexture = texture; }
    // Normalised here; a zero vector leaves only the ambient light.
    void setLightDirection(glm::vec3 direction);
    void setLightColor(glm::vec3 color) { lightColor = color; }
    void setAmbientColor(glm::vec3 color) { ambientColor = color; }

    glm::vec4 getBaseColorFactor() const { return baseColorFactor; }
    GLuint getBaseColorTexture() const { return baseColorTexture; }
    glm::vec3 getLightDirection() const { return lightDirection; }
    glm::vec3 getLightColor() const { return lightColor; }
    glm::vec3 getAmbientColor() const { return ambientColor; }

private:
    glm::vec4 baseColorFactor{1.0f};
    GLuint baseColorTexture = 0;
    glm::vec3 lightDirection = glm::normalize(defaultLightDirection);
    glm::vec3 lightColor = defaultLightColor;
    glm::vec3 ambientColor = defaultAmbientColor;
};

}  // namespace nuv::talmo::opengl::shader
