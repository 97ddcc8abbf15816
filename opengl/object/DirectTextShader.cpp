#include "opengl/object/DirectTextShader.h"

namespace nuv::talmo::opengl::object {

const char* const DirectTextShader::uniformLayoutToClip = "matLayoutToClip";

// Texel coordinates are interpolated without perspective (the projection is
// orthographic) and the colour and the glyph's end are the same at all three vertices (flat).
const char* DirectTextShader::vertexShaderSource() {
    return "#version 430 core\n"
           "layout (location = 0) in vec2 coord;\n"
           "layout (location = 1) in vec4 color;\n"
           "layout (location = 3) in vec4 texels;\n"
           "uniform mat4 matLayoutToClip;\n"
           "flat out vec4 fragColor;\n"
           "flat out vec2 fragEnd;\n"
           "noperspective out vec2 fragTexel;\n"
           "void main() {\n"
           "    gl_Position = matLayoutToClip * vec4(coord, 0.0, 1.0);\n"
           "    fragColor = color;\n"
           "    fragTexel = texels.xy;\n"
           "    fragEnd = texels.zw;\n"
           "}\n";
}

// The triangle reaches twice as far as the glyph (DirectTextBatch): fragments past its end
// are dropped before the atlas is read.
const char* DirectTextShader::fragmentShaderSource() {
    if (sampling == Sampling::wholeTexels) {
        return "#version 430 core\n"
               "flat in vec4 fragColor;\n"
               "flat in vec2 fragEnd;\n"
               "noperspective in vec2 fragTexel;\n"
               "uniform sampler2D texture1;\n"
               "out vec4 outColor;\n"
               "void main() {\n"
               "    if (any(greaterThanEqual(fragTexel, fragEnd))) discard;\n"
               "    outColor = fragColor * texelFetch(texture1, ivec2(fragTexel), 0).x;\n"
               "}\n";
    }
    return "#version 430 core\n"
           "flat in vec4 fragColor;\n"
           "flat in vec2 fragEnd;\n"
           "noperspective in vec2 fragTexel;\n"
           "uniform sampler2D texture1;\n"
           "out vec4 outColor;\n"
           "void main() {\n"
           "    if (any(greaterThanEqual(fragTexel, fragEnd))) discard;\n"
           "    outColor = fragColor * texture(texture1, fragTexel * (1.0 / 1024.0)).x;\n"
           "}\n";
}

}  // namespace nuv::talmo::opengl::object
