#pragma once

#include "opengl/text/BitmapResampler.h"
#include "opengl/text/CoverageBitmap.h"
#include "opengl/text/FontSet.h"
#include "opengl/text/Glyph.h"
#include "opengl/text/GlyphIndex.h"
#include "opengl/text/GlyphPage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace nuv::talmo::opengl::text {

// Glyphs of a FontSet, rasterised once per pixel size and code point into GlyphPages: a size
// gets a further page when its current one is full. Records never move: a reference from
// load() stays valid until clear().
//
// Pages are named when they are opened (PageNamer; by default 1, 2, 3, ...), and every glyph
// of a page carries that name as Glyph::texture. The pages changed since the renderer last
// took them are listed by changedPages().
//
// Errors (besides FontSet's for the size and face): writes "Cannot load char '<code point>'
// glyph" and throws std::runtime_error("Cannot load character glyph") when FreeType cannot
// load the character, with ": unsupported pixel mode <m>" added when its bitmap has no
// coverage to take (a zeroed record stays cached); writes "Glyph of char '<code point>' at
// size <n> does not fit in a 1024 x 1024 atlas" and throws that line when the bitmap is larger than a page (nothing is cached, no page is opened).
//
// Threading: one thread at a time.
class GlyphCache {
public:
    // Called when a page is opened, before any glyph is written to it; returns the page's name.
    using PageNamer = std::function<std::uint32_t(unsigned pixelSize, std::size_t index)>;
    using Pages = std::vector<std::unique_ptr<GlyphPage>>;

    explicit GlyphCache(FontSet& fonts);
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    void setPageNamer(PageNamer namer);
    // The same for colour pages (PageKind::colour), numbered apart.
    void setColourPageNamer(PageNamer namer);

    // The glyph of `code` at `pixelSize`, rasterised into a page on the first request.
    const Glyph& load(char32_t code, unsigned pixelSize) {
        // Layout asks for every character of every string: a cached glyph of the size asked
        // for last is one table look-up.
        if (lastIndex != nullptr && pixelSize == lastIndexSize) {
            if (const Glyph* cached = lastIndex->find(code)) return *cached;
        }
        return loadSlow(code, pixelSize);
    }
    // Glyph `glyphIndex` of face `face` of the FontSet's faces() (shaping names glyphs, not
    // characters), cached beside the characters' glyphs under a key no code point has.
    const Glyph& loadIndex(std::uint32_t face, FT_UInt glyphIndex, unsigned pixelSize) {
        return load(indexKey(face, glyphIndex), pixelSize);
    }
    // Forgets every glyph and page (after the faces changed).
    void clear();

    FontSet& fontSet() const { return fonts; }
    const std::map<unsigned, std::map<char32_t, Glyph>>& glyphs() const { return records; }
    const std::map<unsigned, Pages>& pages() const { return sizePages; }
    // Pages of colour glyphs (emoji): premultiplied RGBA, drawn in their own colours.
    const std::map<unsigned, Pages>& colourPagesBySize() const { return colourPages; }
    // The kind of the page named `name` (Glyph::texture of its glyphs); coverage for a name no
    // page has.
    PageKind kindOf(std::uint32_t name) const;
    // Pages written to or packed into since the last takeChangedPages(), each once.
    const std::vector<GlyphPage*>& changedPages() const { return changed; }
    // Empties changedPages() and each page's changed rectangle.
    void takeChangedPages();

private:
    // Keys above every code point: the top bit, the face in the next seven, the glyph index
    // in the low 24 (an OpenType font has at most 65,535 glyphs).
    static constexpr char32_t indexKeyBit = 0x80000000u;
    static char32_t indexKey(std::uint32_t face, FT_UInt glyphIndex) {
        return indexKeyBit | ((face & 0x7Fu) << 24) | (glyphIndex & 0xFFFFFFu);
    }
    FontSet::Choice choiceFor(char32_t key);

    const Glyph& loadSlow(char32_t code, unsigned pixelSize);
    const Glyph* cachedGlyph(char32_t code, unsigned pixelSize) const;
    const Glyph& rasteriseNew(char32_t code, unsigned pixelSize);
    // Loads the glyph `choice` names and fills `glyph` from the face's glyph slot.
    void rasterise(char32_t code, const FontSet::Choice& choice, Glyph& glyph);
    void readColour(const FT_Bitmap& source);
    void scale(Glyph& glyph, const FT_GlyphSlot slot, float factor);
    static float fittingScale(const Glyph& glyph, float factor);
    // The page of `pixelSize` that `glyph` goes to, opened when there is none yet or the
    // current one is full. The glyph must fit an empty page.
    GlyphPage& pageFor(unsigned pixelSize, const Glyph& glyph);
    GlyphIndex& indexFor(unsigned pixelSize);
    void noteChanged(GlyphPage& page);

    FontSet& fonts;
    PageNamer namer;
    PageNamer colourNamer;
    std::uint32_t pagesOpened = 0;  // for the default names
    std::map<unsigned, std::map<char32_t, Glyph>> records;
    std::map<unsigned, Pages> sizePages;
    std::map<unsigned, Pages> colourPages;
    std::vector<std::uint32_t> colourPageNames;  // a handful
    std::vector<GlyphPage*> changed;
    CoverageBitmap coverage;  // the last glyph's bitmap as 8-bit rows; its buffer is reused
    std::vector<unsigned char> colourBitmap;  // or as RGBA rows, when it is a colour glyph
    BitmapResampler resampler;
    bool colour = false;                    // whether the last glyph is a colour glyph
    const unsigned char* bitmap = nullptr;  // the last glyph's rows, as its page takes them
    // Beside `records`, per pixel size; the one of the size asked for last is kept at hand.
    std::map<unsigned, GlyphIndex> indexes;
    GlyphIndex* lastIndex = nullptr;
    unsigned lastIndexSize = 0;
};

}  // namespace nuv::talmo::opengl::text
