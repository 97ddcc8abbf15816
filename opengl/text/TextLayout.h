#pragma once

#include "opengl/text/GlyphCache.h"
#include "opengl/text/ScratchVector.h"
#include "opengl/text/ShapeCache.h"
#include "opengl/text/ShapedLayout.h"
#include "opengl/text/TexelRect.h"
#include "opengl/text/TextBounds.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::talmo::opengl::text {

// Lays strings out with the glyphs of a GlyphCache and groups the resulting quads by page.
//
// Layout units: origin at the top-left, x to the right, y downwards. The pen is the top-left
// of the current line; the baseline lies `pixelSize` below it. Line feed (10) moves the pen
// to the start x, down by the tallest glyph of the line (pixelSize - bearingY + height + 1;
// 0 for a line without glyphs); carriage return (13) and tab (9) are skipped; every other
// code point takes its glyph and moves the pen right by its advance. UTF-16 is read with
// Utf16Decoder, UTF-8 with Utf8Decoder.
//
// In steady state (cached glyphs, strings of about the same length) nothing here allocates.
// Threading: one thread at a time.
class TextLayout {
public:
    static constexpr char32_t carriageReturn = 13;
    static constexpr char32_t tab = 9;
    static constexpr char32_t lineFeed = 10;
    // Each placed glyph is one quad: four vertices, two triangles.
    static constexpr std::uint32_t verticesPerQuad = 4;
    static constexpr std::uint32_t indicesPerQuad = 6;

    // A glyph with pixels placed by the layout, with the top-left of its bitmap in layout
    // units.
    struct PlacedGlyph {
        const Glyph* glyph;
        glm::vec2 topLeft;

        bool operator==(const PlacedGlyph& other) const {
            return glyph == other.glyph && topLeft == other.topLeft;
        }
    };
    // The quads of one page: a range of quads() as indices, six per quad.
    struct PageRange {
        std::uint32_t page;  // the page's name, Glyph::texture
        std::uint32_t firstIndex;
        std::uint32_t indexCount;
        PageKind kind;  // as the cache reports it
    };

    explicit TextLayout(GlyphCache& cache);

    // Places the glyphs with pixels of `text` from `pen` (placed()); returns the pen after
    // the last character. Propagates the cache's exceptions, with placed() then partial.
    glm::vec2 layOut(std::u16string_view text, glm::vec2 pen, unsigned pixelSize);
    glm::vec2 layOut(std::string_view utf8, glm::vec2 pen, unsigned pixelSize);
    // Places `text` as layOut() does, but shaped (when `shaping`) and broken and aligned in
    // `box` (ShapedLayout), the box's left edge at `pen.x`; returns the pen after the last
    // line's last glyph. Without a box (null) lines stack as line feeds stack them, their
    // tops `pen.y` and below. In a box they start the main font's line spacing apart, the
    // block placed in the box's height (TextBox). Each string's layout is kept (ShapeCache):
    // drawn again, it is only placed.
    glm::vec2 layOutShaped(std::u16string_view text, glm::vec2 pen, unsigned pixelSize, bool shaping,
                           const TextBox* box);
    glm::vec2 layOutShaped(std::string_view utf8, glm::vec2 pen, unsigned pixelSize, bool shaping,
                           const TextBox* box);
    // Forgets every kept layout and what shaping made for the faces; call before the faces
    // change.
    void forgetShapes();
    // From the next layout on, placed() holds only the glyphs that reach into a width x
    // height target at the origin (what arrangeQuads() of that size would take), so that a
    // huge string costs no record per glyph it would not draw; bounds() still covers every
    // glyph. keepAll() (the default) keeps every glyph.
    void keepWithin(int width, int height);
    void keepAll();

    // The rectangle of the glyphs the last layout placed, with `pen` the pen after the last
    // character.
    TextBounds bounds(glm::vec2 pen) const;
    // Fills quads() with the placed glyphs that reach into a width x height target, grouped
    // by page in the order pages first appear and in text order within a page (so that
    // overlapping glyphs of one page stack as in the string), and pages() with their
    // ranges; returns the texels they cover, clipped to the target.
    TexelRect arrangeQuads(int width, int height);

    const std::vector<PlacedGlyph>& placed() const { return placedGlyphs.items(); }
    const std::vector<PlacedGlyph>& quads() const { return pageQuads.items(); }
    const std::vector<PageRange>& pages() const { return ranges; }
    // Exchanges quads() with `other`, so that a renderer can keep the quads it drew without
    // a copy.
    void swapQuads(ScratchVector<PlacedGlyph>& other) { std::swap(pageQuads, other); }

private:
    template <typename Decoder>
    glm::vec2 layOutCodes(Decoder decoder, glm::vec2 pen, unsigned pixelSize);
    PageRange& rangeOf(std::uint32_t page);
    // The kept layout of `bytes`, laid out from the code points `decoder` gives when there
    // is none; null when the main face cannot serve `pixelSize`.
    template <typename Decoder>
    ShapeCache::Entry* shapedEntry(const ShapeCache::Key& key, Decoder decoder);
    glm::vec2 placeShaped(ShapeCache::Entry& entry, glm::vec2 pen, unsigned pixelSize, const TextBox* box);
    // Strings longer than this many bytes are laid out a part at a time and not kept.
    static constexpr std::size_t keptBytes = 64 * 1024;
    // Code points laid out at once when a string is laid out in parts.
    static constexpr std::size_t partLength = 16 * 1024;
    template <typename Decoder>
    glm::vec2 layOutInParts(const Decoder& decoder, glm::vec2 pen, unsigned pixelSize, bool shaping,
                            const TextBox* box);
    // Lays out the parts of the text `decoder` gives; `place` then gets each part's lines.
    template <typename Decoder, typename Place>
    void layOutParts(Decoder decoder, unsigned pixelSize, bool shaping, const TextBox& box,
                     std::int32_t alignWidth, Place place);
    // Places `lines` of `glyphs` from `pen.x`, the top of the first at `top`; the glyph
    // records are `records` (null: looked up). Lines are `spacing` apart in a box, or stack
    // as line feeds stack them (`spacing` 0). Moves `top` below the last line and sets `end`
    // to the pen after it.
    void placeLines(const std::vector<PositionedGlyph>& glyphs, const std::vector<LaidLine>& lines,
                    const Glyph* const* records, glm::vec2 pen, unsigned pixelSize, float spacing, float& top,
                    glm::vec2& end);
    [[noreturn]] static void cannotShape(unsigned pixelSize);
    // Starts a layout's placed() and bounds, and adds one glyph to them.
    void startPlacing();
    void place(const Glyph& glyph, glm::vec2 topLeft);

    GlyphCache& cache;
    ScratchVector<PlacedGlyph> placedGlyphs;  // glyphs with pixels, in text order
    ScratchVector<PlacedGlyph> pageQuads;     // grouped by page
    std::vector<PageRange> ranges;            // a handful
    ShapedLayout shapedLayout;
    ShapeCache shapes;
    std::u32string codePoints;  // of the string being shaped, without carriage returns and tabs
    // Which glyphs placed() keeps: those reaching into [0, keepSize) (negative: all).
    glm::ivec2 keepSize{-1};
    // The rectangle of every glyph placed by the last layout; empty when low > high.
    glm::vec2 inkLow{0.0f};
    glm::vec2 inkHigh{-1.0f};
};

}  // namespace nuv::talmo::opengl::text
