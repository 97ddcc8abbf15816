/*
 * Lit shading: the vertex stage moves positions and normals into view space. The fragment stage
 * multiplies the base colour factor, the vertex colour and an optional texture by ambient plus one
 * directional light, then encodes the result as sRGB. onUse pushes the material and light uniforms
 * and binds the base texture to unit 0.
 */
#include "opengl/shader/LitShader.h"

#include "opengl/GlslPieces.h"

#include <cmath>

namespace nuv::talmo::opengl::shader {

const char* LitShader::vertexShaderSource() {
    return QUILLBECK_GLSL_VERSION
           QUILLBECK_GLSL_VERTEX_ATTRIBUTES
           QUILLBECK_GLSL_MATRICES
           QUILLBECK_GLSL_VERTEX_OUTPUTS
           "void main() {\n"
           "    mat4 modelView = matView * matModel;\n"
           "    gl_Position = matProjection * modelView * vec4(coord, 1.0);\n"
           // The inverse transpose keeps normals perpendicular under non-uniform scaling.
           "    fragNormal = transpose(inverse(mat3(modelView))) * normal;\n"
           "    fragColor = color;\n"
           "    fragUv = uv;\n"
           "}\n";
}

const char* LitShader::fragmentShaderSource() {
    return QUILLBECK_GLSL_VERSION
           QUILLBECK_GLSL_FRAGMENT_INPUTS
           "uniform vec4 baseColorFactor;\n"
           "uniform sampler2D baseColorTexture;\n"
           "uniform int hasBaseColorTexture;\n"
           "uniform vec3 lightDirection;\n"
           "uniform vec3 lightColor;\n"
           "uniform vec3 ambientColor;\n"
           "out vec4 outColor;\n"
           "vec3 toSrgb(vec3 linear) {\n"
           "    vec3 low = linear * 12.92;\n"
           "    vec3 high = 1.055 * pow(linear, vec3(1.0 / 2.4)) - 0.055;\n"
           "    return mix(low, high, step(vec3(0.0031308), linear));\n"
           "}\n"
           "void main() {\n"
           "    vec4 base = baseColorFactor * fragColor;\n"
           "    if (hasBaseColorTexture != 0) base *= texture(baseColorTexture, fragUv);\n"
           // A mesh without normals (length 0) gets the ambient light only.
           "    float lengthOfNormal = length(fragNormal);\n"
           "    vec3 n = lengthOfNormal > 0.0 ? fragNormal / lengthOfNormal : vec3(0.0);\n"
           "    vec3 light = ambientColor + lightColor * max(dot(n, lightDirection), 0.0);\n"
           "    outColor = vec4(toSrgb(clamp(base.rgb * light, 0.0, 1.0)), base.a);\n"
           "}\n";
}

void LitShader::onUse() {
    setUniform("baseColorFactor", baseColorFactor);
    setUniform("baseColorTexture", 0);
    // A texture name of 0 turns sampling off, and the bind below then unbinds unit 0.
    setUniform("hasBaseColorTexture", baseColorTexture != 0 ? 1 : 0);
    setUniform("lightDirection", lightDirection);
    setUniform("lightColor", lightColor);
    setUniform("ambientColor", ambientColor);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, baseColorTexture);
}

void LitShader::setLightDirection(glm::vec3 direction) {
    const float length = glm::length(direction);
    // (0, 3, 4) becomes (0, 0.6, 0.8). A zero or non-finite length stores the zero vector, which
    // leaves ambient light only.
    lightDirection = length > 0.0f && std::isfinite(length) ? direction / length : glm::vec3(0.0f);
}

}  // namespace nuv::talmo::opengl::shader
