// Text: the font faces and the glyph cache, and the atlas textures that mirror its pages.

#include "opengl/object/Text.h"

#include <algorithm>

namespace nuv::talmo::opengl::object {

void Text::loadFont(std::filesystem::path path) {
    // Shaping holds sizes of the faces: they go before the main face closes.
    layout.forgetShapes();
    fonts.openMain(path);
    forgetGlyphs();
    if (meshes.empty()) createOverlayQuad();
}

bool Text::addFallbackFont(std::filesystem::path path) {
    if (!fonts.addFallback(path)) return false;
    forgetGlyphs();
    return true;
}

// Glyphs of the previous faces must not be served for the new ones.
void Text::forgetGlyphs() {
    // Kept layouts point at the glyph records.
    layout.forgetShapes();
    glyphCache.clear();
    atlases.clear();
    colourAtlases.clear();
    colourTextures.clear();
    // The uploaded quads point at the records just dropped; new ones may reuse their addresses.
    uploadValid = false;
    // The kept quads name pages just deleted.
    forgetKept();
}

void Text::createOverlayQuad() {
    const std::shared_ptr<Mesh> quad = addMesh("overlayMesh", GL_TRIANGLES);
    const glm::vec4 none{0.0f};
    // v = 0 at the top: with the mirrored view this turns the offscreen image upright.
    quad->addVertex(Vertex{{-1.0f, 1.0f, 0.0f}, none, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}});
    quad->addVertex(Vertex{{1.0f, 1.0f, 0.0f}, none, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f}});
    quad->addVertex(Vertex{{-1.0f, -1.0f, 0.0f}, none, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f}});
    quad->addVertex(Vertex{{1.0f, -1.0f, 0.0f}, none, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f}});
    quad->addIndices(0, 1, 2);
    quad->addIndices(2, 1, 3);
    quad->upload(false);
    quad->createVertexArray(0);
    quad->setShader(overlayShader);
}

const Glyph& Text::loadGlyph(char32_t code, unsigned pixelSize) {
    const Glyph& glyph = glyphCache.load(code, pixelSize);
    // A cached glyph changes no page: the usual case costs one test.
    if (!glyphCache.changedPages().empty()) uploadChangedPages();
    return glyph;
}

unsigned Text::lineSpacing(unsigned pixelSize) {
    return fonts.lineSpacing(pixelSize);
}

std::uint32_t Text::createAtlas(unsigned pixelSize, [[maybe_unused]] std::size_t index) {
    // The cache opens the pages of a size in order, as atlases[pixelSize][index].
    std::vector<GlyphAtlas>& sizeAtlases = atlases[pixelSize];
    sizeAtlases.push_back(GlyphAtlas::create());
    return sizeAtlases.back().texture;
}

std::uint32_t Text::createColourAtlas(unsigned pixelSize, [[maybe_unused]] std::size_t index) {
    if (!colourShader) {
        colourShader = std::make_shared<textgl::ColourGlyphShader>();
        colourShader->build();
    }
    std::vector<GlyphAtlas>& sizeAtlases = colourAtlases[pixelSize];
    sizeAtlases.push_back(GlyphAtlas::create(true));
    colourTextures.push_back(sizeAtlases.back().texture);
    return sizeAtlases.back().texture;
}

bool Text::isColourAtlas(std::uint32_t texture) const {
    return std::find(colourTextures.begin(), colourTextures.end(), texture) != colourTextures.end();
}

void Text::uploadChangedPages() {
    // Empty in steady state: cached glyphs change no page.
    for (const text::GlyphPage* page : glyphCache.changedPages()) {
        auto& sizeAtlases = page->channels() == 4 ? colourAtlases : atlases;
        sizeAtlases.at(page->pixelSize()).at(page->index()).upload(*page);
    }
    glyphCache.takeChangedPages();
}

}  // namespace nuv::talmo::opengl::object
