/*
 * Builds one indexed mesh of textured quads from a layout's placed glyphs. Each glyph becomes four
 * vertices: its top-left position plus its width and height, with uv taken from its rectangle in
 * the square atlas. Two triangles index those vertices. The straight-alpha colour is premultiplied
 * once, and every vertex shares it. After filling, the mesh is uploaded, and a vertex array for
 * context 0 is made only when isVertexArrayCurrent(0) says the existing one no longer matches.
 */
#include "opengl/textgl/GlyphMesh.h"

#include "opengl/textgl/GlyphAtlas.h"

namespace nuv::talmo::opengl::textgl {

namespace {

constexpr float atlasSize = static_cast<float>(GlyphAtlas::size);

Vertex glyphVertex(float x, float y, glm::vec4 colour, float u, float v) {
    return Vertex{{x, y, 0.0f}, colour, {0.0f, 0.0f, 0.0f}, {u, v}};
}

void addQuad(Mesh& mesh, const text::Glyph& glyph, glm::vec2 topLeft, glm::vec4 colour, GLuint firstVertex) {
    const float left = topLeft.x;
    const float right = left + static_cast<float>(glyph.width);
    const float top = topLeft.y;
    const float bottom = top + static_cast<float>(glyph.height);
    // Dividing by the atlas side turns texels into 0..1: a glyph at x 100 and 20 wide in a 1024
    // atlas gives s0 = 100/1024 ≈ 0.098 and s1 = 120/1024 ≈ 0.117.
    const float s0 = static_cast<float>(glyph.x) / atlasSize;
    const float s1 = static_cast<float>(glyph.x + glyph.width) / atlasSize;
    const float t0 = static_cast<float>(glyph.y) / atlasSize;
    const float t1 = static_cast<float>(glyph.y + glyph.height) / atlasSize;
    mesh.addVertex(glyphVertex(left, top, colour, s0, t0));
    mesh.addVertex(glyphVertex(right, top, colour, s1, t0));
    mesh.addVertex(glyphVertex(left, bottom, colour, s0, t1));
    mesh.addVertex(glyphVertex(right, bottom, colour, s1, t1));
    // Corners are 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right; the second triangle
    // lists 2, 1, 3 so both turn the same way as 0, 1, 2.
    mesh.addIndices(firstVertex, firstVertex + 1, firstVertex + 2);
    mesh.addIndices(firstVertex + 2, firstVertex + 1, firstVertex + 3);
}

}  // namespace

void fillGlyphMesh(Mesh& mesh, const std::vector<text::TextLayout::PlacedGlyph>& quads, glm::vec4 colour) {
    // The caller's colour is straight alpha, as in every peer; the texture and both blends
    // work in premultiplied colour.
    const glm::vec4 premultiplied{glm::vec3(colour) * colour.a, colour.a};
    GLuint firstVertex = 0;
    for (const text::TextLayout::PlacedGlyph& quad : quads) {
        addQuad(mesh, *quad.glyph, quad.topLeft, premultiplied, firstVertex);
        // This step must equal the four addVertex calls in addQuad, or each later quad's indices
        // would point into its neighbour's vertices.
        firstVertex += text::TextLayout::verticesPerQuad;
    }
    mesh.upload(true);
    // The vertex array stays valid while the buffers keep their names.
    if (!mesh.isVertexArrayCurrent(0)) mesh.createVertexArray(0);
}

}  // namespace nuv::talmo::opengl::textgl
