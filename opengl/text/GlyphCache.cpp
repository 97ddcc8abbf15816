#include "opengl/text/GlyphCache.h"

#include "opengl/Messages.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace nuv::talmo::opengl::text {

namespace {

// 26.6 fixed point to whole pixels; the arithmetic shift rounds towards minus infinity.
std::int32_t wholePixels(FT_Pos value) {
    return static_cast<std::int32_t>(value >> 6);
}

void readMetrics(Glyph& glyph, const FT_GlyphSlot slot, const CoverageBitmap& bitmap) {
    glyph.advance = static_cast<std::uint32_t>(wholePixels(slot->metrics.horiAdvance));
    // One byte per texel: the page rows take `width` bytes, whatever FreeType's pitch.
    glyph.cellWidth = bitmap.width() + 1;
    glyph.width = bitmap.width();
    glyph.height = bitmap.rows();
    glyph.bearingX = wholePixels(slot->metrics.horiBearingX);
    glyph.bearingY = wholePixels(slot->metrics.horiBearingY);
}

}  // namespace

GlyphCache::GlyphCache(FontSet& fonts) : fonts(fonts) {}

void GlyphCache::setPageNamer(PageNamer pageNamer) {
    namer = std::move(pageNamer);
}

void GlyphCache::clear() {
    indexes.clear();
    lastIndex = nullptr;
    lastIndexSize = 0;
    records.clear();
    changed.clear();
    sizePages.clear();
}

void GlyphCache::takeChangedPages() {
    for (GlyphPage* page : changed) page->takeChanges();
    changed.clear();
}

const Glyph& GlyphCache::loadSlow(char32_t code, unsigned pixelSize) {
    FontSet::checkPixelSize(pixelSize);
    const Glyph* glyph = cachedGlyph(code, pixelSize);
    if (glyph == nullptr) glyph = &rasteriseNew(code, pixelSize);
    indexFor(pixelSize).add(code, *glyph);
    return *glyph;
}

const Glyph* GlyphCache::cachedGlyph(char32_t code, unsigned pixelSize) const {
    const auto sizeGlyphs = records.find(pixelSize);
    if (sizeGlyphs == records.end()) return nullptr;
    const auto entry = sizeGlyphs->second.find(code);
    return entry == sizeGlyphs->second.end() ? nullptr : &entry->second;
}

GlyphIndex& GlyphCache::indexFor(unsigned pixelSize) {
    if (lastIndex == nullptr || pixelSize != lastIndexSize) {
        lastIndex = &indexes[pixelSize];
        lastIndexSize = pixelSize;
    }
    return *lastIndex;
}

FontSet::Choice GlyphCache::choiceFor(char32_t key) {
    if ((key & indexKeyBit) == 0) return fonts.choose(key);
    return fonts.chooseIndex((key >> 24) & 0x7Fu, key & 0xFFFFFFu);
}

const Glyph& GlyphCache::rasteriseNew(char32_t code, unsigned pixelSize) {
    const FontSet::Choice choice = choiceFor(code);
    FontSet::setSize(choice, pixelSize);
    auto sizeGlyphs = records.find(pixelSize);
    const bool newSize = sizeGlyphs == records.end();
    if (newSize) sizeGlyphs = records.emplace(pixelSize, std::map<char32_t, Glyph>{}).first;
    const auto entry = sizeGlyphs->second.try_emplace(code).first;
    Glyph& glyph = entry->second;

    rasterise(code, choice, glyph);
    if (!GlyphPage::holds(glyph.width, glyph.height)) {
        sizeGlyphs->second.erase(entry);
        if (newSize) records.erase(sizeGlyphs);
        MessageLine line;
        line << "Glyph of char '" << static_cast<std::uint32_t>(code) << "' at size " << pixelSize
             << " does not fit in a " << GlyphPage::size << " x " << GlyphPage::size << " atlas";
        throw std::runtime_error(line.report());
    }
    GlyphPage& page = pageFor(pixelSize, glyph);
    const glm::uvec2 cell = page.reserve(glyph.cellWidth, glyph.height);
    glyph.texture = page.name();
    glyph.x = cell.x;
    glyph.y = cell.y;
    page.write(cell, glyph.width, glyph.height, coverage.pixels());
    noteChanged(page);
    return glyph;
}

void GlyphCache::rasterise(char32_t code, const FontSet::Choice& choice, Glyph& glyph) {
    if (FT_Load_Glyph(choice.face, choice.glyphIndex, FT_LOAD_RENDER) != 0) {
        MessageLine() << "Cannot load char '" << static_cast<std::uint32_t>(code) << "' glyph";
        throw std::runtime_error("Cannot load character glyph");
    }
    const FT_GlyphSlot slot = choice.face->glyph;
    FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    if (!coverage.convert(slot->bitmap)) {
        MessageLine() << "Cannot load char '" << static_cast<std::uint32_t>(code)
                      << "' glyph: unsupported pixel mode " << static_cast<unsigned>(slot->bitmap.pixel_mode);
        throw std::runtime_error("Cannot load character glyph");
    }
    readMetrics(glyph, slot, coverage);
}

GlyphPage& GlyphCache::pageFor(unsigned pixelSize, const Glyph& glyph) {
    // Opened only here, once a glyph is known to fit, so that no size is left with an empty page.
    Pages& pages = sizePages[pixelSize];
    // Older pages stay: their glyphs are still in the cache.
    if (pages.empty() || !pages.back()->fits(glyph.cellWidth, glyph.width, glyph.height)) {
        const std::size_t index = pages.size();
        const std::uint32_t name = namer ? namer(pixelSize, index) : ++pagesOpened;
        pages.push_back(std::make_unique<GlyphPage>(name, pixelSize, index));
    }
    return *pages.back();
}

void GlyphCache::noteChanged(GlyphPage& page) {
    // A string adds to one or two pages: the last one listed is the likely match.
    if (std::find(changed.rbegin(), changed.rend(), &page) == changed.rend()) changed.push_back(&page);
}

}  // namespace nuv::talmo::opengl::text
