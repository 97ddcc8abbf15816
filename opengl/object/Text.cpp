// Text: loading fonts, laying strings out with the text engine, drawing them into the
// offscreen target (or keeping them in direct mode) and compositing the target.

#include "opengl/object/Text.h"
#include "opengl/gl/FillStateScope.h"
#include "opengl/gl/OverlayStateScope.h"
#include "opengl/gl/TextureUnitScope.h"
#include "opengl/textgl/GlyphMesh.h"
#include "opengl/textgl/GlyphPipeline.h"
#include "opengl/textgl/OffscreenTarget.h"
#include "opengl/Messages.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cstdint>
#include <string>

namespace nuv::talmo::opengl::object {

Text::Text()
    : Object("Text"),
      textMesh("textMesh", GL_TRIANGLES),
      textShader(new TextShader()),
      overlayShader(new shader::Texture1Shader()) {
    textShader->build();
    overlayShader->build();
    textMesh.setShader(textShader);
    glyphCache.setPageNamer([this](unsigned pixelSize, std::size_t index) { return createAtlas(pixelSize, index); });
    glyphCache.setColourPageNamer(
        [this](unsigned pixelSize, std::size_t index) { return colourPages.create(pixelSize, index); });
}

Text::~Text() {
    textgl::deleteOffscreenTarget(framebuffer, colorTexture, targetOwner);
}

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
    colourPages.clear();
    contents.forgetUpload();
    // The kept quads name pages just deleted.
    direct.forget();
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

void Text::uploadChangedPages() {
    // Empty in steady state: cached glyphs change no page.
    for (const text::GlyphPage* page : glyphCache.changedPages()) {
        if (page->kind() == text::PageKind::colour) {
            colourPages.upload(*page);
        } else {
            atlases.at(page->pixelSize()).at(page->index()).upload(*page);
        }
    }
    glyphCache.takeChangedPages();
}

glm::vec2 Text::drawText(std::u16string_view text, glm::vec2 pen, unsigned pixelSize, glm::vec4 color) {
    keepDrawable();
    return drawPlaced(layOut(text, pen, pixelSize), color);
}

glm::vec2 Text::drawText(std::string_view utf8, glm::vec2 pen, unsigned pixelSize, glm::vec4 color) {
    keepDrawable();
    return drawPlaced(layOut(utf8, pen, pixelSize), color);
}

glm::vec2 Text::drawText(std::string_view utf8, glm::vec2 pen, unsigned pixelSize, glm::vec4 color,
                         const TextBox& box) {
    keepDrawable();
    return drawPlaced(layOutShaped(utf8, pen, pixelSize, &box), color);
}

TextBounds Text::measureText(std::u16string_view text, unsigned pixelSize) {
    layout.keepWithin(0, 0);
    return layout.bounds(layOut(text, glm::vec2(0.0f), pixelSize));
}

TextBounds Text::measureText(std::string_view utf8, unsigned pixelSize) {
    layout.keepWithin(0, 0);
    return layout.bounds(layOut(utf8, glm::vec2(0.0f), pixelSize));
}

TextBounds Text::measureText(std::string_view utf8, unsigned pixelSize, const TextBox& box) {
    layout.keepWithin(0, 0);
    return layout.bounds(layOutShaped(utf8, glm::vec2(0.0f), pixelSize, &box));
}

// Only glyphs that reach into the target are drawn, so only they are kept: a huge string
// costs no record per glyph outside it. Measuring keeps none.
void Text::keepDrawable() {
    layout.keepWithin(viewportWidth, viewportHeight);
}

void Text::setShaping(bool on) {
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
    uploadChangedPages();
    return end;
}

void Text::setOffscreen(bool on) {
    if (on == offscreen) return;
    direct.forget();
    offscreen = on;
    direct.unsize();
    cleared = false;
    if (viewportSet) {
        setViewport(viewportX, viewportY, viewportWidth, viewportHeight);
    } else {
        textgl::deleteOffscreenTarget(framebuffer, colorTexture, targetOwner);
    }
}

void Text::setViewport(int x, int y, int width, int height) {
    textgl::deleteOffscreenTarget(framebuffer, colorTexture, targetOwner);
    viewportX = x;
    viewportY = y;
    viewportWidth = width;
    viewportHeight = height;
    targetComplete = false;
    viewportSet = true;
    contents.resize(width, height);
    // The previous texture is gone; until a target is complete the overlay must not sample its name.
    overlayShader->setTexture(0);
    if (!offscreen) {
        if (direct.resize(width, height)) setMatrices(width, height);
        return;
    }
    if (!textgl::makeOffscreenTarget(width, height, framebuffer, colorTexture, targetOwner)) return;
    // Once per object: the glyph pass's program is this object's own.
    if (!glyphPipelineBuilt) textgl::buildGlyphPipeline(framebuffer, textShader);
    glyphPipelineBuilt = true;
    targetComplete = true;
    setMatrices(width, height);
    overlayShader->setTexture(colorTexture);
}

void Text::setMatrices(int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    textProjection = glm::ortho(-w / 2.0f, w / 2.0f, -h / 2.0f, h / 2.0f, 0.0f, 100.0f);
    overlayProjection = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f);
    // Looking from -z mirrors x; with the projections above this puts layout (0, 0) at the
    // offscreen image's bottom-right, and the overlay quad turns it back upright on screen.
    view = glm::lookAt(glm::vec3(0.0f, 0.0f, -10.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    textMesh.setPosition(glm::vec3(-w / 2.0f, -h / 2.0f, 0.0f));
}

glm::vec2 Text::drawPlaced(glm::vec2 end, glm::vec4 color) {
    if (!offscreen) {
        // The first call after render() starts a new picture, as the offscreen texture is cleared.
        if (direct.keep(layout, color, !cleared)) cleared = true;
        return end;
    }
    if (!targetComplete) return end;
    const text::TexelRect covered = layout.arrangeQuads(viewportWidth, viewportHeight);
    const bool uploaded = contents.holdsUploaded(layout, color);
    // Clearing and drawing the same quads again would give the texture it has.
    if (!cleared && uploaded && contents.holdsOnlyUpload()) {
        keepTargetPicture();
        return end;
    }
    if (!uploaded) {
        textgl::fillGlyphMesh(textMesh, layout.quads(), color);
        contents.recordUpload(layout, color);
    }
    drawIntoTarget(covered);
    return end;
}

void Text::drawIntoTarget(const text::TexelRect& covered) {
    // The caller's scissor box is in window coordinates and means nothing in the texture.
    gl::ScissorScope scissor;
    const gl::FillStateScope fill;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, viewportWidth, viewportHeight);
    const bool fromClear = !cleared;
    if (fromClear) {
        clearDrawnArea(scissor);
        cleared = true;
    }
    scissor.disable();
    drawQuads();
    contents.recordDraw(covered, fromClear);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Text::keepTargetPicture() {
    cleared = true;
    glViewport(0, 0, viewportWidth, viewportHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl::OverlayStateScope::endBlending();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Text::clearDrawnArea(gl::ScissorScope& scissor) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    const textgl::TargetContents::Clear clear = contents.takeClear();
    if (clear.extent == textgl::TargetContents::Clear::Extent::nothing) return;
    if (clear.extent == textgl::TargetContents::Clear::Extent::box) {
        scissor.limitTo(clear.box);
    } else {
        scissor.disable();
    }
    glClear(GL_COLOR_BUFFER_BIT);
}

void Text::drawQuads() {
    textShader->setUniform(Shader::uniformProjection, false, textProjection);
    textShader->setUniform(Shader::uniformView, false, view);
    // Blending (premultiplied "over") keeps the pixels of an earlier quad that a later one overlaps.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const text::TextLayout::PageRange& page : layout.pages()) {
        if (page.kind == text::PageKind::colour) {
            colourPages.draw(textMesh, page, textProjection, view, textShader);
            continue;
        }
        textShader->setTexture(page.page);
        textMesh.renderIndexRange(glm::mat4(1.0f), 0, page.firstIndex, page.indexCount);
    }
    glDisable(GL_BLEND);
}

void Text::render() {
    // Both ways of drawing the overlay bind their texture to unit 0 (Texture1Shader::onUse).
    const gl::TextureUnitScope callerTexture;
    cleared = false;
    if (!offscreen) {
        // Placed where the glyph pass places the text mesh.
        direct.render(textMesh.modelMatrix(glm::mat4(1.0f)), view);
        return;
    }
    if (meshes.empty() || !targetComplete) return;
    if (contents.drawnNothing()) {
        // Nothing to show; the blend state ends as it does after a composite.
        gl::OverlayStateScope::endBlending();
        return;
    }
    overlayShader->setUniform(Shader::uniformProjection, false, overlayProjection);
    overlayShader->setUniform(Shader::uniformView, false, view);
    // Outside the box the texture is transparent: the full quad would leave those pixels as
    // they are, so the scissor changes nothing on screen but the cost.
    gl::ScissorScope scissor;
    glm::ivec4 viewport{0};
    glGetIntegerv(GL_VIEWPORT, &viewport.x);
    const glm::ivec4 box = contents.overlayBox(viewport);
    scissor.limitWithinCaller(box);
    const gl::OverlayStateScope overlay;
    meshes.front()->render(glm::mat4(1.0f), 0);
}

}  // namespace nuv::talmo::opengl::object
