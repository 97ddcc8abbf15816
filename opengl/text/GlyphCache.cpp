#include "opengl/text/GlyphCache.h"

#include "opengl/Messages.h"
#include "opengl/text/Fixed26_6.h"
#include "opengl/text/FreeTypeError.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace nuv::talmo::opengl::text {

namespace {

void readMetrics(Glyph& glyph, const FT_GlyphSlot slot, std::uint32_t width, std::uint32_t rows) {
    glyph.advance = static_cast<std::uint32_t>(floorPixels(slot->metrics.horiAdvance));
    // The page rows take `width` texels, whatever FreeType's pitch.
    glyph.cellWidth = width + 1;
    glyph.width = width;
    glyph.height = rows;
    glyph.bearingX = floorPixels(slot->metrics.horiBearingX);
    glyph.bearingY = floorPixels(slot->metrics.horiBearingY);
}

// A cache key in messages: "char '<code point>'", or for a glyph that shaping named by its
// index "<index> of font <n>" (0 the main font).
struct KeyName {
    char32_t key;
};

std::ostream& operator<<(std::ostream& out, KeyName name) {
    if ((name.key & 0x80000000u) == 0) return out << "char '" << static_cast<std::uint32_t>(name.key) << "'";
    return out << "index " << (name.key & 0xFFFFFFu) << " of font " << ((name.key >> 24) & 0x7Fu);
}

}  // namespace

GlyphCache::GlyphCache(FontSet& fonts) : fonts(fonts) {}

void GlyphCache::setPageNamer(PageNamer pageNamer) {
    namer = std::move(pageNamer);
}

void GlyphCache::setColourPageNamer(PageNamer pageNamer) {
    colourNamer = std::move(pageNamer);
}

void GlyphCache::clear() {
    indexes.clear();
    lastIndex = nullptr;
    lastIndexSize = 0;
    records.clear();
    changed.clear();
    sizePages.clear();
    colourPages.clear();
    colourPageNames.clear();
}

PageKind GlyphCache::kindOf(std::uint32_t name) const {
    const bool colourPage = std::find(colourPageNames.begin(), colourPageNames.end(), name) != colourPageNames.end();
    return colourPage ? PageKind::colour : PageKind::coverage;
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
    FontSet::Choice choice = choiceFor(code);
    // A fallback that cannot serve the size leaves the character to the main face's missing
    // glyph; only the main face's failure is an error.
    if (!fonts.isMain(choice) && !FontSet::trySetSize(choice, pixelSize)) choice = fonts.chooseIndex(0, 0);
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
        line << "Glyph of " << KeyName{code} << " at size " << pixelSize
             << " does not fit in a " << GlyphPage::size << " x " << GlyphPage::size << " atlas";
        throw std::runtime_error(line.report());
    }
    GlyphPage& page = pageFor(pixelSize, glyph);
    const glm::uvec2 cell = page.reserve(glyph.cellWidth, glyph.height);
    glyph.texture = page.name();
    glyph.x = cell.x;
    glyph.y = cell.y;
    page.write(cell, glyph.width, glyph.height, bitmap);
    noteChanged(page);
    return glyph;
}

void GlyphCache::rasterise(char32_t code, const FontSet::Choice& choice, Glyph& glyph) {
    // Colour fonts (CBDT, sbix) give BGRA bitmaps only when asked; other fonts ignore the flag.
    if (FT_Load_Glyph(choice.face, choice.glyphIndex, FT_LOAD_RENDER | FT_LOAD_COLOR) != 0) {
        MessageLine() << "Cannot load " << KeyName{code} << " glyph";
        throw std::runtime_error("Cannot load character glyph");
    }
    const FT_GlyphSlot slot = choice.face->glyph;
    FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    colour = slot->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    if (colour) {
        readColour(slot->bitmap);
    } else if (!coverage.convert(slot->bitmap)) {
        MessageLine() << "Cannot load " << KeyName{code} << " glyph: unsupported pixel mode " << static_cast<unsigned>(slot->bitmap.pixel_mode);
        throw std::runtime_error("Cannot load character glyph");
    }
    readMetrics(glyph, slot, colour ? slot->bitmap.width : coverage.width(),
                colour ? slot->bitmap.rows : coverage.rows());
    bitmap = colour ? colourBitmap.data() : coverage.pixels();
    if (*choice.scale != 1.0f) scale(glyph, slot, fittingScale(glyph, *choice.scale));
}

// A strike scaled up past a page (Noto Color Emoji's 136 x 128 bitmap from about 800 px on)
// is scaled as far as a page holds instead: a smaller glyph rather than a lost line.
float GlyphCache::fittingScale(const Glyph& glyph, float factor) {
    const auto limit = [factor](std::uint32_t length) {
        if (length == 0) return factor;
        // Rounded as scale() rounds, a length never ends past the page.
        return std::min(factor, (static_cast<float>(GlyphPage::size) - 0.5f) / static_cast<float>(length));
    };
    return std::min(limit(glyph.width), limit(glyph.height));
}

// Premultiplied BGRA rows, top or bottom first, to premultiplied RGBA rows top first.
void GlyphCache::readColour(const FT_Bitmap& source) {
    colourBitmap.resize(std::size_t{source.width} * source.rows * 4);
    const int pitch = source.pitch;
    for (unsigned row = 0; row < source.rows; ++row) {
        const unsigned sourceRow = pitch < 0 ? source.rows - 1 - row : row;
        const unsigned char* in = source.buffer + static_cast<std::ptrdiff_t>(sourceRow) * std::abs(pitch);
        unsigned char* out = colourBitmap.data() + std::size_t{row} * source.width * 4;
        for (unsigned column = 0; column < source.width; ++column, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
}

// A strike brought to the size asked for: the bitmap resampled, the metrics in proportion.
void GlyphCache::scale(Glyph& glyph, const FT_GlyphSlot slot, float factor) {
    const auto scaled = [factor](std::uint32_t length) {
        return length == 0 ? 0u : std::max(1u, static_cast<std::uint32_t>(std::lround(length * factor)));
    };
    const std::uint32_t width = scaled(glyph.width);
    const std::uint32_t height = scaled(glyph.height);
    bitmap = resampler.resample(bitmap, glyph.width, glyph.height, colour ? 4 : 1, width, height).data();
    glyph.width = width;
    glyph.height = height;
    glyph.cellWidth = width + 1;
    glyph.advance = static_cast<std::uint32_t>(std::lround(slot->metrics.horiAdvance * factor / 64.0f));
    glyph.bearingX = static_cast<std::int32_t>(std::lround(slot->metrics.horiBearingX * factor / 64.0f));
    glyph.bearingY = static_cast<std::int32_t>(std::lround(slot->metrics.horiBearingY * factor / 64.0f));
}

GlyphPage& GlyphCache::pageFor(unsigned pixelSize, const Glyph& glyph) {
    // Opened only here, once a glyph is known to fit, so that no size is left with an empty page.
    // Colour glyphs have pages of their own, four bytes a texel.
    Pages& pages = (colour ? colourPages : sizePages)[pixelSize];
    // Older pages stay: their glyphs are still in the cache.
    if (pages.empty() || !pages.back()->fits(glyph.cellWidth, glyph.width, glyph.height)) {
        const std::size_t index = pages.size();
        const PageNamer& pageNamer = colour ? colourNamer : namer;
        const std::uint32_t name = pageNamer ? pageNamer(pixelSize, index) : ++pagesOpened;
        const PageKind kind = colour ? PageKind::colour : PageKind::coverage;
        pages.push_back(std::make_unique<GlyphPage>(name, pixelSize, index, kind));
        if (kind == PageKind::colour) colourPageNames.push_back(name);
    }
    return *pages.back();
}

void GlyphCache::noteChanged(GlyphPage& page) {
    // A string adds to one or two pages: the last one listed is the likely match.
    if (std::find(changed.rbegin(), changed.rend(), &page) == changed.rend()) changed.push_back(&page);
}

}  // namespace nuv::talmo::opengl::text
