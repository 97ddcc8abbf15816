#include "opengl/object/Text.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>

namespace nuv::talmo::opengl::object {

namespace {

constexpr float atlasSize = static_cast<float>(GlyphAtlas::size);

// 26.6 fixed point to whole pixels; the arithmetic shift rounds towards minus infinity.
std::int32_t wholePixels(FT_Pos value) {
    return static_cast<std::int32_t>(value >> 6);
}

void readMetrics(Glyph& glyph, const FT_GlyphSlot slot, const CoverageBitmap& bitmap) {
    glyph.advance = static_cast<std::uint32_t>(wholePixels(slot->metrics.horiAdvance));
    // One byte per texel: the uploaded rows are `width` bytes long, whatever FreeType's pitch.
    glyph.cellWidth = bitmap.width() + 1;
    glyph.width = bitmap.width();
    glyph.height = bitmap.rows();
    glyph.bearingX = wholePixels(slot->metrics.horiBearingX);
    glyph.bearingY = wholePixels(slot->metrics.horiBearingY);
}

void checkPixelSize(unsigned pixelSize) {
    if (pixelSize != 0 && pixelSize <= Text::maxPixelSize) return;
    std::cerr << "Invalid pixel size " << pixelSize << std::endl;
    throw std::runtime_error("Invalid pixel size");
}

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

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char32_t combineSurrogates(char16_t high, char16_t low) {
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
}

Vertex textVertex(float x, float y, glm::vec4 color, float u, float v) {
    return Vertex{{x, y, 0.0f}, color, {0.0f, 0.0f, 0.0f}, {u, v}};
}

// Premultiplied "over": the offscreen texture holds colour already multiplied by coverage.
void enableOverBlending() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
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
}

Text::~Text() {
    releaseFace();
    if (library != nullptr) FT_Done_FreeType(library);
    releaseTarget();
}

void Text::releaseFace() {
    if (face == nullptr) return;
    FT_Done_Face(face);
    face = nullptr;
}

void Text::releaseTarget() {
    if (framebuffer != 0 && GlContext::isCurrent(targetContext, "Text framebuffer and colour texture")) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &colorTexture);
    }
    framebuffer = 0;
    colorTexture = 0;
    targetContext = nullptr;
}

void Text::loadFont(std::filesystem::path path) {
    releaseFace();
    // Glyphs of the previous face must not be served for the new one.
    glyphs.clear();
    atlases.clear();
    openFace(path);
    if (meshes.empty()) createOverlayQuad();
}

void Text::openFace(const std::filesystem::path& path) {
    if (library == nullptr) {
        const FT_Error error = FT_Init_FreeType(&library);
        if (error != 0) {
            library = nullptr;
            std::cerr << "Cannot open font \"" << path.string() << "\": FreeType failed to initialize (error "
                      << error << ")" << std::endl;
            return;
        }
    }
    if (FT_New_Face(library, path.string().c_str(), 0, &face) != 0) {
        face = nullptr;
        std::cerr << "Cannot open font \"" << path.string() << "\"" << std::endl;
        return;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        // The face's own map would turn code points into unrelated glyphs.
        releaseFace();
        std::cerr << "Cannot open font \"" << path.string() << "\": no Unicode character map" << std::endl;
    }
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
    checkPixelSize(pixelSize);
    // Set on every call: the face holds one size at a time and other sizes may come between.
    if (FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
        std::cerr << "Cannot set char size" << std::endl;
        throw std::runtime_error("Cannot set char size");
    }
    auto sizeGlyphs = glyphs.find(pixelSize);
    const bool newSize = sizeGlyphs == glyphs.end();
    if (newSize) sizeGlyphs = glyphs.emplace(pixelSize, std::map<char32_t, Glyph>{}).first;
    const auto [entry, inserted] = sizeGlyphs->second.try_emplace(code);
    Glyph& glyph = entry->second;
    if (!inserted) return glyph;

    rasterise(code, glyph);
    if (!GlyphAtlas::holds(glyph.width, glyph.height)) {
        sizeGlyphs->second.erase(entry);
        if (newSize) glyphs.erase(sizeGlyphs);
        std::cerr << "Glyph of char '" << static_cast<std::uint32_t>(code) << "' at size " << pixelSize
                  << " does not fit in a " << GlyphAtlas::size << " x " << GlyphAtlas::size << " atlas" << std::endl;
        throw std::runtime_error("Glyph does not fit in an atlas");
    }
    GlyphAtlas& page = pageFor(pixelSize, glyph);
    const glm::uvec2 cell = page.reserve(glyph.cellWidth, glyph.height);
    glyph.texture = page.texture;
    glyph.x = cell.x;
    glyph.y = cell.y;
    page.upload(cell, glyph.width, glyph.height, coverage.pixels());
    return glyph;
}

void Text::rasterise(char32_t code, Glyph& glyph) {
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) {
        std::cerr << "Cannot load char '" << static_cast<std::uint32_t>(code) << "' glyph" << std::endl;
        throw std::runtime_error("Cannot load character glyph");
    }
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    if (!coverage.convert(face->glyph->bitmap)) {
        std::cerr << "Cannot load char '" << static_cast<std::uint32_t>(code) << "' glyph: unsupported pixel mode "
                  << static_cast<unsigned>(face->glyph->bitmap.pixel_mode) << std::endl;
        throw std::runtime_error("Cannot load character glyph");
    }
    readMetrics(glyph, face->glyph, coverage);
}

GlyphAtlas& Text::pageFor(unsigned pixelSize, const Glyph& glyph) {
    // Made only here, once a glyph is known to fit, so that no size is left with an empty page.
    std::vector<GlyphAtlas>& pages = atlases[pixelSize];
    // Older pages stay alive: their glyphs are still in the cache.
    if (pages.empty() || !pages.back().fits(glyph.cellWidth, glyph.width, glyph.height)) {
        pages.push_back(GlyphAtlas::create());
    }
    return pages.back();
}

void Text::setViewport(int x, int y, int width, int height) {
    releaseTarget();
    viewportX = x;
    viewportY = y;
    viewportWidth = width;
    viewportHeight = height;
    targetComplete = false;
    // The previous texture is gone; until a target is complete the overlay must not sample its name.
    overlayShader->setTexture(0);
    if (const std::string problem = targetSizeProblem(width, height); !problem.empty()) {
        std::cerr << "Framebuffer not completed: " << problem << std::endl;
        return;
    }

    targetContext = GlContext::current();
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
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::cerr << "Framebuffer not completed" << std::endl;
        return;
    }
    targetComplete = true;

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    textProjection = glm::ortho(-w / 2.0f, w / 2.0f, -h / 2.0f, h / 2.0f, 0.0f, 100.0f);
    overlayProjection = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f);
    // Looking from -z mirrors x; with the projections above this puts layout (0, 0) at the
    // offscreen image's bottom-right, and the overlay quad turns it back upright on screen.
    view = glm::lookAt(glm::vec3(0.0f, 0.0f, -10.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    textMesh.setPosition(glm::vec3(-w / 2.0f, -h / 2.0f, 0.0f));
    overlayShader->setTexture(colorTexture);
}

glm::vec2 Text::drawText(std::u16string_view text, glm::vec2 pen, unsigned pixelSize, glm::vec4 color) {
    const float startX = pen.x;
    // Signed and wide: a glyph far above the baseline gives a negative candidate, not a wrap.
    std::int64_t lineHeight = 0;
    std::vector<PlacedGlyph> placed;
    placed.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == carriageReturn || unit == tab) continue;
        if (unit == lineFeed) {
            pen.y += static_cast<float>(lineHeight);
            pen.x = startX;
            lineHeight = 0;
            continue;
        }
        char32_t code = unit;
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            code = combineSurrogates(unit, text[i + 1]);
            ++i;
        }
        const Glyph& glyph = loadGlyph(code, pixelSize);
        lineHeight = std::max(lineHeight, std::int64_t{pixelSize} - glyph.bearingY + std::int64_t{glyph.height} + 1);
        const float top = pen.y + static_cast<float>(pixelSize) - static_cast<float>(glyph.bearingY);
        placed.push_back({&glyph, {pen.x + static_cast<float>(glyph.bearingX), top}});
        pen.x += static_cast<float>(glyph.advance);
    }
    if (targetComplete) drawGlyphs(placed, color);
    return pen;
}

void Text::drawGlyphs(const std::vector<PlacedGlyph>& placed, glm::vec4 color) {
    // Quads are grouped by atlas page, so that each page is one index range and one draw.
    std::vector<GLuint> pages;
    for (const PlacedGlyph& item : placed) {
        if (std::find(pages.begin(), pages.end(), item.glyph->texture) == pages.end()) {
            pages.push_back(item.glyph->texture);
        }
    }
    std::vector<std::uint32_t> indexCounts;  // per page, in the order of `pages`
    GLuint nextVertex = 0;
    for (GLuint page : pages) {
        std::uint32_t indexCount = 0;
        for (const PlacedGlyph& item : placed) {
            if (item.glyph->texture != page) continue;
            addQuad(*item.glyph, item.topLeft, color, nextVertex);
            nextVertex += 4;
            indexCount += 6;
        }
        indexCounts.push_back(indexCount);
    }
    textMesh.upload(true);
    textMesh.createVertexArray(0);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, viewportWidth, viewportHeight);
    if (!cleared) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        cleared = true;
    }
    textShader->setUniform(Shader::uniformProjection, false, textProjection);
    textShader->setUniform(Shader::uniformView, false, view);

    // Blending keeps the pixels of an earlier quad that a later one overlaps.
    enableOverBlending();
    std::uint32_t firstIndex = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        textShader->setTexture(pages[i]);
        textMesh.renderIndexRange(glm::mat4(1.0f), 0, firstIndex, indexCounts[i]);
        firstIndex += indexCounts[i];
    }
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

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

void Text::render() {
    cleared = false;
    if (meshes.empty() || !targetComplete) return;
    overlayShader->setUniform(Shader::uniformProjection, false, overlayProjection);
    overlayShader->setUniform(Shader::uniformView, false, view);
    // The overlay lies over the picture, not in the scene: it must not hide what is drawn
    // after it, nor be hidden by what was drawn before. With the test off no depth is
    // written either, so the depth mask needs no change.
    const bool depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    if (depthTest) glDisable(GL_DEPTH_TEST);
    enableOverBlending();
    meshes.front()->render(glm::mat4(1.0f), 0);
    glDisable(GL_BLEND);
    if (depthTest) glEnable(GL_DEPTH_TEST);
}

}  // namespace nuv::talmo::opengl::object
