#include "opengl/textgl/DirectTextShader.h"

#include <string>

namespace nuv::talmo::opengl::textgl {

const char* const DirectTextShader::uniformLayoutToClip = "matLayoutToClip";

// The fragment's texel in either glyph is interpolated without perspective (the projection
// is orthographic); the glyphs' texel rectangles and the colour are the same at all three
// vertices (flat).
const char* DirectTextShader::vertexShaderSource() {
    return "#version 430 core\n"
           "layout (location = 0) in vec2 coord;\n"
           "layout (location = 1) in vec4 color;\n"
           "layout (location = 2) in vec4 first;\n"
           "layout (location = 3) in vec4 second;\n"
           "layout (location = 4) in vec4 offsets;\n"
           "uniform mat4 matLayoutToClip;\n"
           "flat out vec4 colour;\n"
           "noperspective out vec4 texels;\n"
           "flat out vec4 firstTexels;\n"
           "flat out vec4 secondTexels;\n"
           "void main() {\n"
           "    gl_Position = matLayoutToClip * vec4(coord, 0.0, 1.0);\n"
           "    colour = color;\n"
           "    texels = coord.xyxy + offsets;\n"
           "    firstTexels = first + offsets.xyxy;\n"
           "    secondTexels = second + offsets.zwzw;\n"
           "}\n";
}

// The triangle reaches past its glyphs (DirectTextBatch): fragments in neither glyph are
// dropped before the atlas is read. The two glyphs never overlap, so a fragment reads one
// texel, of the glyph it lies in.
//
// A glyph placed half a pixel off the grid has fragment centres exactly on its edges, and
// which of them it keeps decides whether a one-pixel stroke (a minus) is drawn at all. They
// are the ones its quad keeps in the offscreen pass: there layout x runs right to left and
// y bottom to top, and the rasteriser keeps the centres on a quad's left and bottom edges in
// window coordinates, which are the glyph's right and top edges. So a rectangle keeps its
// top and right edges and drops its left and bottom ones. A centre within 1/512 of an edge
// counts as on it, as the rasteriser's 1/256 sub-pixel grid would place it there; the
// shifted point below expresses both with one half-open test.
std::string DirectTextShader::glyphFragmentSource(const char* texelColour) {
    return std::string("#version 430 core\n"
                       "flat in vec4 colour;\n"
                       "noperspective in vec4 texels;\n"
                       "flat in vec4 firstTexels;\n"
                       "flat in vec4 secondTexels;\n"
                       "uniform sampler2D texture1;\n"
                       "out vec4 outColor;\n"
                       "const vec2 edgeShift = vec2(-1.0 / 512.0, 1.0 / 512.0);\n"
                       "bool inside(vec2 texel, vec4 rect) {\n"
                       "    vec2 shifted = texel + edgeShift;\n"
                       "    return all(greaterThanEqual(shifted, rect.xy)) && all(lessThan(shifted, rect.zw));\n"
                       "}\n"
                       "void main() {\n"
                       "    bool inSecond = inside(texels.zw, secondTexels);\n"
                       "    if (!inSecond && !inside(texels.xy, firstTexels)) discard;\n"
                       "    vec2 texel = inSecond ? texels.zw : texels.xy;\n"
                       "    outColor = ") +
           texelColour + ";\n}\n";
}

const char* DirectTextShader::fragmentShaderSource() {
    static const std::string wholeTexels = glyphFragmentSource("colour * texelFetch(texture1, ivec2(texel), 0).x");
    static const std::string filtered = glyphFragmentSource("colour * texture(texture1, texel * (1.0 / 1024.0)).x");
    return sampling == Sampling::wholeTexels ? wholeTexels.c_str() : filtered.c_str();
}

}  // namespace nuv::talmo::opengl::textgl
