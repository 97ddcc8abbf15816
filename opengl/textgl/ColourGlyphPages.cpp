/*
 * Keeps one RGBA atlas per colour page, grouped by pixel size, and draws a page's quads through
 * one colour glyph shader shared by all of them. create() builds that shader on first use and
 * appends an atlas, so a page's place in its size's vector is its index, which upload() looks up.
 */
#include "opengl/textgl/ColourGlyphPages.h"

namespace nuv::talmo::opengl::textgl {

std::uint32_t ColourGlyphPages::create(unsigned pixelSize, [[maybe_unused]] std::size_t index) {
    if (!shader) {
        shader = std::make_shared<ColourGlyphShader>();
        shader->build();
    }
    // The vector for a new size is made here on first use; upload() uses at(), which throws for a
    // size or index never created.
    std::vector<GlyphAtlas>& pages = sizeAtlases[pixelSize];
    pages.push_back(GlyphAtlas::create(text::PageKind::colour));
    return pages.back().texture;
}

void ColourGlyphPages::upload(const text::GlyphPage& page) {
    sizeAtlases.at(page.pixelSize()).at(page.index()).upload(page);
}

void ColourGlyphPages::clear() {
    sizeAtlases.clear();
}

// Colour glyphs keep their own colours: the same quads through the colour glyph shader.
void ColourGlyphPages::draw(Mesh& mesh, const text::TextLayout::PageRange& page, const glm::mat4& projection,
                            const glm::mat4& view, const std::shared_ptr<Shader>& meshShader) {
    shader->setUniform(Shader::uniformProjection, false, projection);
    shader->setUniform(Shader::uniformView, false, view);
    shader->setTexture(page.page);
    // The mesh's own shader is swapped out only for this range and then restored, so later pages
    // draw with meshShader again.
    mesh.setShader(shader);
    mesh.renderIndexRange(glm::mat4(1.0f), 0, page.firstIndex, page.indexCount);
    mesh.setShader(meshShader);
}

}  // namespace nuv::talmo::opengl::textgl
