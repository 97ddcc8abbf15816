// Text: the font faces and the glyph cache.

#include "opengl/object/Text.h"
#include "opengl/Messages.h"

#include <cstdint>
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

// Setting a size makes FreeType redo its scaling and hinting set-up, so it is done only when
// the size differs from `current`, the size set on `face` last.
void setPixelSize(FT_Face face, unsigned& current, unsigned pixelSize) {
    if (pixelSize == current) return;
    if (FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
        // A failed request may leave the face's scaling half changed.
        current = 0;
        MessageLine() << "Cannot set char size";
        throw std::runtime_error("Cannot set char size");
    }
    current = pixelSize;
}

void checkPixelSize(unsigned pixelSize) {
    if (pixelSize != 0 && pixelSize <= Text::maxPixelSize) return;
    MessageLine() << "Invalid pixel size " << pixelSize;
    throw std::runtime_error("Invalid pixel size");
}

}  // namespace

void Text::releaseFace() {
    if (face == nullptr) return;
    FT_Done_Face(face);
    face = nullptr;
    facePixelSize = 0;
}

void Text::releaseFallbacks() {
    for (const FallbackFace& fallback : fallbacks) FT_Done_Face(fallback.face);
    fallbacks.clear();
}

void Text::loadFont(std::filesystem::path path) {
    releaseFace();
    forgetGlyphs();
    if (startFreeType(path)) face = openFace(path);
    if (meshes.empty()) createOverlayQuad();
}

bool Text::addFallbackFont(std::filesystem::path path) {
    if (!startFreeType(path)) return false;
    const FT_Face fallback = openFace(path);
    if (fallback == nullptr) return false;
    fallbacks.push_back({fallback, 0});
    forgetGlyphs();
    return true;
}

// Glyphs of the previous faces must not be served for the new ones.
void Text::forgetGlyphs() {
    glyphIndexes.clear();
    lastIndex = nullptr;
    lastIndexSize = 0;
    glyphs.clear();
    atlases.clear();
    lineSpacings.clear();
    // The uploaded quads point at the records just dropped; new ones may reuse their addresses.
    uploadValid = false;
}

bool Text::startFreeType(const std::filesystem::path& path) {
    if (library != nullptr) return true;
    const FT_Error error = FT_Init_FreeType(&library);
    if (error == 0) return true;
    library = nullptr;
    MessageLine() << "Cannot open font \"" << path.string() << "\": FreeType failed to initialize (error " << error << ")"
             ;
    return false;
}

FT_Face Text::openFace(const std::filesystem::path& path) {
    FT_Face opened = nullptr;
    if (FT_New_Face(library, path.string().c_str(), 0, &opened) != 0) {
        MessageLine() << "Cannot open font \"" << path.string() << "\"";
        return nullptr;
    }
    if (FT_Select_Charmap(opened, FT_ENCODING_UNICODE) != 0) {
        // The face's own map would turn code points into unrelated glyphs.
        FT_Done_Face(opened);
        MessageLine() << "Cannot open font \"" << path.string() << "\": no Unicode character map";
        return nullptr;
    }
    return opened;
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
    const FaceChoice choice = faceFor(code);
    setPixelSize(choice.face, *choice.pixelSize, pixelSize);
    auto sizeGlyphs = glyphs.find(pixelSize);
    const bool newSize = sizeGlyphs == glyphs.end();
    if (newSize) sizeGlyphs = glyphs.emplace(pixelSize, std::map<char32_t, Glyph>{}).first;
    const auto entry = sizeGlyphs->second.try_emplace(code).first;
    Glyph& glyph = entry->second;

    rasterise(code, choice, glyph);
    if (!GlyphAtlas::holds(glyph.width, glyph.height)) {
        sizeGlyphs->second.erase(entry);
        if (newSize) glyphs.erase(sizeGlyphs);
        MessageLine() << "Glyph of char '" << static_cast<std::uint32_t>(code) << "' at size " << pixelSize
                  << " does not fit in a " << GlyphAtlas::size << " x " << GlyphAtlas::size << " atlas";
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

// Without a main face the choice is the missing face, whose size cannot be set: fallbacks
// never stand in for the main font itself.
Text::FaceChoice Text::faceFor(char32_t code) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index != 0 || face == nullptr) return {face, index, &facePixelSize};
    for (FallbackFace& fallback : fallbacks) {
        const FT_UInt fallbackIndex = FT_Get_Char_Index(fallback.face, code);
        if (fallbackIndex != 0) return {fallback.face, fallbackIndex, &fallback.pixelSize};
    }
    // Glyph 0 is the main font's missing glyph.
    return {face, 0, &facePixelSize};
}

void Text::rasterise(char32_t code, const FaceChoice& choice, Glyph& glyph) {
    if (FT_Load_Glyph(choice.face, choice.glyphIndex, FT_LOAD_RENDER) != 0) {
        MessageLine() << "Cannot load char '" << static_cast<std::uint32_t>(code) << "' glyph";
        throw std::runtime_error("Cannot load character glyph");
    }
    const FT_GlyphSlot slot = choice.face->glyph;
    FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    if (!coverage.convert(slot->bitmap)) {
        MessageLine() << "Cannot load char '" << static_cast<std::uint32_t>(code) << "' glyph: unsupported pixel mode "
                  << static_cast<unsigned>(slot->bitmap.pixel_mode);
        throw std::runtime_error("Cannot load character glyph");
    }
    readMetrics(glyph, slot, coverage);
}

unsigned Text::lineSpacing(unsigned pixelSize) {
    // Asked for every frame by programs that stack text: a known size costs no FreeType call.
    if (const auto known = lineSpacings.find(pixelSize); known != lineSpacings.end()) return known->second;
    checkPixelSize(pixelSize);
    setPixelSize(face, facePixelSize, pixelSize);
    const auto spacing = static_cast<unsigned>(wholePixels(face->size->metrics.height));
    lineSpacings.emplace(pixelSize, spacing);
    return spacing;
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
