// Text: the offscreen target, drawing strings into it and compositing it.

#include "opengl/object/Text.h"
#include "opengl/gl/FillStateScope.h"
#include "opengl/Messages.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

namespace nuv::talmo::opengl::object {

namespace {

// llvmpipe clears a whole target per tile for almost nothing but a scissored part by
// shading a quad, which costs more than the whole once the part exceeds a few percent (1200
// x 640 of 1280 x 720 texels: 19.1 million instructions against 1.2 million). A rectangle
// larger than 1 / this of the texture is cleared with the rest, which is transparent already.
constexpr std::int64_t partialClearMaxShare = 20;

// Why no offscreen target of this size can be made, checked before GL would reject it with
// an error left pending; empty when GL may try.
std::string targetSizeProblem(int width, int height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width < 0 || height < 0) return size + " is a negative size";
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    if (width > limit || height > limit) return size + " exceeds the " + std::to_string(limit) + " texel limit";
    return {};
}

// Premultiplied "over": the offscreen texture holds colour already multiplied by coverage.
void enableOverBlending() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// The pixels from `origin` on, `pixels` of them, that can show texels [first, last) of
// `texels` spread over them; `fromEnd` counts the texels from the far end.
std::pair<int, int> pixelSpan(int first, int last, int texels, int origin, int pixels, bool fromEnd) {
    // The texture repeats: linear filtering at one edge also reads the texels of the other.
    if (first <= 0 || last >= texels) return {origin, origin + pixels};
    const double scale = static_cast<double>(pixels) / texels;  // pixels per texel
    // Linear filtering reads one texel to each side of a sample.
    const double reach = std::ceil(scale) + 1.0;
    double low = first * scale;
    double high = last * scale;
    if (fromEnd) std::tie(low, high) = std::pair(pixels - high, pixels - low);
    const double start = std::max(0.0, std::floor(low) - reach);
    const double end = std::min(static_cast<double>(pixels), std::ceil(high) + reach);
    return {origin + static_cast<int>(start), origin + static_cast<int>(end)};
}

// Both ways of drawing the overlay bind their texture to unit 0 (Texture1Shader::onUse): the
// caller's texture there and its active unit come back at the end of the scope, so that
// both leave the same state.
class CallerTextureScope {
public:
    CallerTextureScope() {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    }
    ~CallerTextureScope() {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glActiveTexture(static_cast<GLenum>(unit));
    }
    CallerTextureScope(const CallerTextureScope&) = delete;
    CallerTextureScope& operator=(const CallerTextureScope&) = delete;

private:
    GLint unit = GL_TEXTURE0;
    GLint texture = 0;
};

glm::ivec4 intersect(glm::ivec4 a, glm::ivec4 b) {
    const int left = std::max(a.x, b.x);
    const int bottom = std::max(a.y, b.y);
    const int right = std::min(a.x + a.z, b.x + b.z);
    const int top = std::min(a.y + a.w, b.y + b.w);
    return {left, bottom, std::max(0, right - left), std::max(0, top - bottom)};
}

}  // namespace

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
        [this](unsigned pixelSize, std::size_t index) { return createColourAtlas(pixelSize, index); });
}

Text::~Text() {
    releaseTarget();
}

void Text::releaseTarget() {
    if (targetOwner.release("Text framebuffer and colour texture") && framebuffer != 0) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &colorTexture);
    }
    framebuffer = 0;
    colorTexture = 0;
}

void Text::setViewport(int x, int y, int width, int height) {
    releaseTarget();
    viewportX = x;
    viewportY = y;
    viewportWidth = width;
    viewportHeight = height;
    targetComplete = false;
    viewportSet = true;
    drawnArea = {};
    targetHoldsUploadedQuads = false;
    // The previous texture is gone; until a target is complete the overlay must not sample its name.
    overlayShader->setTexture(0);
    if (!offscreen) {
        if (setDirectViewport(width, height)) setMatrices(width, height);
        return;
    }
    if (const std::string problem = targetSizeProblem(width, height); !problem.empty()) {
        MessageLine() << "Framebuffer not completed: " << problem;
        return;
    }

    targetOwner.record(GlContext::current());
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(1, &colorTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) clearNewTarget();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        MessageLine() << "Framebuffer not completed";
        return;
    }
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
    // The same view and text mesh position, with x and y turned back: layout (0, 0) at the
    // top-left of the viewport.
    directProjection = glm::ortho(w / 2.0f, -w / 2.0f, h / 2.0f, -h / 2.0f, 0.0f, 100.0f);
    textMesh.setPosition(glm::vec3(-w / 2.0f, -h / 2.0f, 0.0f));
}

// A new texture's texels are undefined; cleared once, all later clears can be limited to
// what was drawn. The caller's clear colour and scissor state are kept.
void Text::clearNewTarget() {
    glm::vec4 clearColor{0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, &clearColor.r);
    gl::ScissorScope scissor;
    scissor.disable();
    const gl::FillStateScope fill;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
}

glm::vec2 Text::drawPlaced(glm::vec2 end, glm::vec4 color) {
    if (!offscreen) return keepPlaced(end, color);
    if (!targetComplete) return end;
    const text::TexelRect covered = layout.arrangeQuads(viewportWidth, viewportHeight);
    const bool uploaded = holdsUploadedQuads(color);
    // Clearing and drawing the same quads again would give the texture it has.
    if (!cleared && uploaded && targetHoldsUploadedQuads) {
        keepTargetPicture();
        return end;
    }
    if (!uploaded) uploadQuads(color);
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
    drawnArea.unite(covered);
    targetHoldsUploadedQuads = fromClear;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Text::keepTargetPicture() {
    cleared = true;
    glViewport(0, 0, viewportWidth, viewportHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Text::clearDrawnArea(gl::ScissorScope& scissor) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    if (drawnArea.empty()) return;
    const std::int64_t textureArea = std::int64_t{viewportWidth} * viewportHeight;
    if (drawnArea.area() * partialClearMaxShare <= textureArea) {
        // Layout x runs right to left in the texture, layout y bottom to top.
        scissor.limitTo({viewportWidth - drawnArea.right, drawnArea.top, drawnArea.right - drawnArea.left,
                         drawnArea.bottom - drawnArea.top});
    } else {
        scissor.disable();
    }
    glClear(GL_COLOR_BUFFER_BIT);
    drawnArea = {};
}

void Text::drawQuads() {
    textShader->setUniform(Shader::uniformProjection, false, textProjection);
    textShader->setUniform(Shader::uniformView, false, view);
    // Blending keeps the pixels of an earlier quad that a later one overlaps.
    enableOverBlending();
    for (const text::TextLayout::PageRange& page : layout.pages()) {
        if (isColourAtlas(page.page)) {
            drawColourQuads(page);
            continue;
        }
        textShader->setTexture(page.page);
        textMesh.renderIndexRange(glm::mat4(1.0f), 0, page.firstIndex, page.indexCount);
    }
    glDisable(GL_BLEND);
}

// Colour glyphs keep their own colours: the same quads through the colour glyph shader.
void Text::drawColourQuads(const text::TextLayout::PageRange& page) {
    colourShader->setUniform(Shader::uniformProjection, false, textProjection);
    colourShader->setUniform(Shader::uniformView, false, view);
    colourShader->setTexture(page.page);
    textMesh.setShader(colourShader);
    textMesh.renderIndexRange(glm::mat4(1.0f), 0, page.firstIndex, page.indexCount);
    textMesh.setShader(textShader);
}

void Text::render() {
    const CallerTextureScope callerTexture;
    if (!offscreen) {
        renderKept();
        return;
    }
    cleared = false;
    if (meshes.empty() || !targetComplete) return;
    if (drawnArea.empty()) {
        // Nothing to show; the blend state ends as it does after a composite.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
        return;
    }
    overlayShader->setUniform(Shader::uniformProjection, false, overlayProjection);
    overlayShader->setUniform(Shader::uniformView, false, view);
    // The overlay lies over the picture, not in the scene: it must not hide what is drawn
    // after it, nor be hidden by what was drawn before. With the test off no depth is
    // written either, so the depth mask needs no change.
    const bool depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    if (depthTest) glDisable(GL_DEPTH_TEST);
    // Outside the box the texture is transparent: the full quad would leave those pixels as
    // they are, so the scissor changes nothing on screen but the cost.
    gl::ScissorScope scissor;
    const glm::ivec4 box = overlayBox(drawnArea);
    scissor.limitTo(scissor.callerEnabled() ? intersect(box, scissor.callerBox()) : box);
    const gl::FillStateScope fill;
    enableOverBlending();
    meshes.front()->render(glm::mat4(1.0f), 0);
    glDisable(GL_BLEND);
    if (depthTest) glEnable(GL_DEPTH_TEST);
}

glm::ivec4 Text::overlayBox(const text::TexelRect& area) const {
    glm::ivec4 viewport{0};
    glGetIntegerv(GL_VIEWPORT, &viewport.x);
    // Layout x runs left to right on screen; layout y downwards, window y upwards.
    const auto [left, right] = pixelSpan(area.left, area.right, viewportWidth, viewport.x, viewport.z, false);
    const auto [bottom, top] = pixelSpan(area.top, area.bottom, viewportHeight, viewport.y, viewport.w, true);
    return {left, bottom, right - left, top - bottom};
}

}  // namespace nuv::talmo::opengl::object
