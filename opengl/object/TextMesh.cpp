// Text: laying strings out with the text engine, measuring them and turning the placed
// glyphs into the text mesh.

#include "opengl/object/Text.h"

#include <cstdint>
#include <utility>

namespace nuv::talmo::opengl::object {

namespace {

// Lays strings out through the text::TextLayout engine, measures them, and builds the text mesh
// from the engine's quads. layOut takes the plain path unless shaping is on, and the box overloads
// always take the shaped path. After each layout, and before an exception passes on, the glyph
// cache's changed pages go to their atlases, so cached glyphs always have their texels uploaded.
// uploadQuads premultiplies the colour before writing any vertex.
constexpr float atlasSize = static_cast<float>(GlyphAtlas::size);

Vertex textVertex(float x, float y, glm::vec4 color, float u, float v) {
    return Vertex{{x, y, 0.0f}, color, {0.0f, 0.0f, 0.0f}, {u, v}};
}

}  // namespace

glm::vec2 Text::drawText(std::u16string_view text, glm::vec2 pen, unsigned pixelSize, glm::vec4 color) {
    return drawPlaced(layOut(text, pen, pixelSize), color);
}

glm::vec2 Text::drawText(std::string_view utf8, glm::vec2 pen, unsigned pixelSize, glm::vec4 color) {
    return drawPlaced(layOut(utf8, pen, pixelSize), color);
}

// A box always takes the shaped path, and the shaping flag is passed along with it.
glm::vec2 Text::drawText(std::string_view utf8, glm::vec2 pen, unsigned pixelSize, glm::vec4 color,
                         const TextBox& box) {
    return drawPlaced(layOutShaped(utf8, pen, pixelSize, &box), color);
}

TextBounds Text::measureText(std::u16string_view text, unsigned pixelSize) {
    // Measured from the origin, so the bounds are offsets from any later pen.
    return layout.bounds(layOut(text, glm::vec2(0.0f), pixelSize));
}

TextBounds Text::measureText(std::string_view utf8, unsigned pixelSize) {
    return layout.bounds(layOut(utf8, glm::vec2(0.0f), pixelSize));
}

TextBounds Text::measureText(std::string_view utf8, unsigned pixelSize, const TextBox& box) {
    return layout.bounds(layOutShaped(utf8, glm::vec2(0.0f), pixelSize, &box));
}

void Text::setShaping(bool on) {
    // Takes effect at the next layout.
    shaping = on;
}

template <typename String>
glm::vec2 Text::layOut(String text, glm::vec2 pen, unsigned pixelSize) {
    // Unshaped text without a box keeps the plain layout.
    if (shaping) return layOutShaped(text, pen, pixelSize, nullptr);
    glm::vec2 end;
    try {
        end = layout.layOut(text, pen, pixelSize);
    } catch (...) {
        // Glyphs rasterised before the failure stay cached: their atlases must hold them.
        uploadChangedPages();
        throw;
    }
    // Only pages this layout touched are uploaded, and a string whose glyphs are all cached skips
    // the call.
    if (!glyphCache.changedPages().empty()) uploadChangedPages();
    return end;
}

template <typename String>
glm::vec2 Text::layOutShaped(String text, glm::vec2 pen, unsigned pixelSize, const TextBox* box) {
    glm::vec2 end;
    try {
        end = layout.layOutShaped(text, pen, pixelSize, shaping, box);
    } catch (...) {
        uploadChangedPages();
        throw;
    }
    // This call is unconditional: with no changed pages, its loop does nothing.
    uploadChangedPages();
    return end;
}

bool Text::holdsUploadedQuads(glm::vec4 color) const {
    // uploadedColor holds the straight colour as passed in, so this test matches the caller's
    // argument, not the premultiplied one.
    return uploadValid && color == uploadedColor && layout.quads() == uploadedQuads.items();
}

void Text::uploadQuads(glm::vec4 color) {
    // The caller's colour is straight alpha, as in every peer; the texture and both blends
    // work in premultiplied colour.
    const glm::vec4 premultiplied{glm::vec3(color) * color.a, color.a};
    GLuint firstVertex = 0;
    for (const PlacedGlyph& quad : layout.quads()) {
        addQuad(*quad.glyph, quad.topLeft, premultiplied, firstVertex);
        firstVertex += text::TextLayout::verticesPerQuad;
    }
    textMesh.upload(true);
    // The vertex array stays valid while the buffers keep their names.
    if (!textMesh.isVertexArrayCurrent(0)) textMesh.createVertexArray(0);
    // Swapped, not copied: the uploaded list becomes the reference for holdsUploadedQuads.
    layout.swapQuads(uploadedQuads);
    uploadedColor = color;
    uploadValid = true;
}

// Texture coordinates are the glyph's texel rectangle divided by the atlas size, and both
// triangles wind the same way.
void Text::addQuad(const Glyph& glyph, glm::vec2 topLeft, glm::vec4 color, GLuint firstVertex) {
    const float left = topLeft.x;
    const float right = left + static_cast<float>(glyph.width);
    const float top = topLeft.y;
    const float bottom = top + static_cast<float>(glyph.height);
    const float s0 = static_cast<float>(glyph.x) / atlasSize;
    const float s1 = static_cast<float>(glyph.x + glyph.width) / atlasSize;
    const float t0 = static_cast<float>(glyph.y) / atlasSize;
    const float t1 = static_cast<float>(glyph.y + glyph.height) / atlasSize;
    textMesh.addVertex(textVertex(left, top, color, s0, t0));
    textMesh.addVertex(textVertex(right, top, color, s1, t0));
    textMesh.addVertex(textVertex(left, bottom, color, s0, t1));
    textMesh.addVertex(textVertex(right, bottom, color, s1, t1));
    textMesh.addIndices(firstVertex, firstVertex + 1, firstVertex + 2);
    textMesh.addIndices(firstVertex + 2, firstVertex + 1, firstVertex + 3);
}

}  // namespace nuv::talmo::opengl::object
