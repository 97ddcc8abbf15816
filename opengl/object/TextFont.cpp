// Text: the font face and the glyph cache.

#include "opengl/object/Text.h"

#include <cstdint>
#include <iostream>
#include <stdexcept>

namespace nuv::talmo::opengl::object {

namespace {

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

}  // namespace

void Text::releaseFace() {
    if (face == nullptr) return;
    FT_Done_Face(face);
    face = nullptr;
    facePixelSize = 0;
}

void Text::loadFont(std::filesystem::path path) {
    releaseFace();
    forgetGlyphs();
    openFace(path);
    if (meshes.empty()) createOverlayQuad();
}

// Glyphs of the previous face must not be served for the new one.
void Text::forgetGlyphs() {
    glyphIndexes.clear();
    lastIndex = nullptr;
    lastIndexSize = 0;
    glyphs.clear();
    atlases.clear();
    // The uploaded quads point at the records just dropped; new ones may reuse their addresses.
    uploadValid = false;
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
    // drawText() asks for every character of every string: a cached glyph of the size asked
    // for last is one table look-up.
    if (lastIndex != nullptr && pixelSize == lastIndexSize) {
        if (const Glyph* cached = lastIndex->find(code)) return *cached;
    }
    checkPixelSize(pixelSize);
    const Glyph* glyph = cachedGlyph(code, pixelSize);
    if (glyph == nullptr) glyph = &rasteriseNew(code, pixelSize);
    indexFor(pixelSize).add(code, *glyph);
    return *glyph;
}

Glyph* Text::cachedGlyph(char32_t code, unsigned pixelSize) {
    const auto sizeGlyphs = glyphs.find(pixelSize);
    if (sizeGlyphs == glyphs.end()) return nullptr;
    const auto entry = sizeGlyphs->second.find(code);
    return entry == sizeGlyphs->second.end() ? nullptr : &entry->second;
}

GlyphIndex& Text::indexFor(unsigned pixelSize) {
    if (lastIndex == nullptr || pixelSize != lastIndexSize) {
        lastIndex = &glyphIndexes[pixelSize];
        lastIndexSize = pixelSize;
    }
    return *lastIndex;
}

const Glyph& Text::rasteriseNew(char32_t code, unsigned pixelSize) {
    useFacePixelSize(pixelSize);
    auto sizeGlyphs = glyphs.find(pixelSize);
    const bool newSize = sizeGlyphs == glyphs.end();
    if (newSize) sizeGlyphs = glyphs.emplace(pixelSize, std::map<char32_t, Glyph>{}).first;
    const auto entry = sizeGlyphs->second.try_emplace(code).first;
    Glyph& glyph = entry->second;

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

// Setting a size makes FreeType redo its scaling and hinting set-up, so it is done only when
// the size changes.
void Text::useFacePixelSize(unsigned pixelSize) {
    if (pixelSize == facePixelSize) return;
    if (FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
        // A failed request may leave the face's scaling half changed.
        facePixelSize = 0;
        std::cerr << "Cannot set char size" << std::endl;
        throw std::runtime_error("Cannot set char size");
    }
    facePixelSize = pixelSize;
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
    std::vector<GlyphAtlas>& sizePages = atlases[pixelSize];
    // Older pages stay alive: their glyphs are still in the cache.
    if (sizePages.empty() || !sizePages.back().fits(glyph.cellWidth, glyph.width, glyph.height)) {
        sizePages.push_back(GlyphAtlas::create());
    }
    return sizePages.back();
}

}  // namespace nuv::talmo::opengl::object
