/*
 * Turns a string into placed glyph quads and then groups those quads by texture page for drawing.
 * layOut() decodes UTF-16 or UTF-8 into code points, walks them with a pen and records each glyph
 * with pixels through place(), which grows an ink rectangle over every glyph but keeps only those
 * that reach into keepSize. bounds() reads that ink rectangle; arrangeQuads() filters placed() to
 * a target, sorts it by page into quads() and fills pages() with index ranges. Both read what the
 * last layout left, so a layout must come first.
 */
#include "opengl/text/TextLayout.h"

#include "opengl/text/Utf16Decoder.h"
#include "opengl/text/Utf8Decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace nuv::talmo::opengl::text {

namespace {

// The whole texels that a span [low, high) touches, within [0, limit].
std::pair<int, int> texelSpan(float low, float high, int limit) {
    // Clamping comes before the outward rounding: a quad from x = -3.5 to 2.2 in a target 10 wide
    // gives the texels [0, 3).
    const float end = static_cast<float>(limit);
    return {static_cast<int>(std::floor(std::clamp(low, 0.0f, end))),
            static_cast<int>(std::ceil(std::clamp(high, 0.0f, end)))};
}

// A quad wholly outside the target would make no fragment.
bool reaches(const TextLayout::PlacedGlyph& quad, int width, int height) {
    // The end is exclusive, so a quad whose right edge lies exactly at x = 0 is rejected.
    const glm::vec2 end = quad.topLeft + glm::vec2(quad.glyph->width, quad.glyph->height);
    return end.x > 0.0f && quad.topLeft.x < static_cast<float>(width) && end.y > 0.0f &&
           quad.topLeft.y < static_cast<float>(height);
}

}  // namespace

TextLayout::TextLayout(GlyphCache& cache) : cache(cache) {}

glm::vec2 TextLayout::layOut(std::u16string_view text, glm::vec2 pen, unsigned pixelSize) {
    return layOutCodes(Utf16Decoder(text), pen, pixelSize);
}

glm::vec2 TextLayout::layOut(std::string_view utf8, glm::vec2 pen, unsigned pixelSize) {
    return layOutCodes(Utf8Decoder(utf8), pen, pixelSize);
}

void TextLayout::keepWithin(int width, int height) {
    keepSize = {std::max(width, 0), std::max(height, 0)};
}

void TextLayout::keepAll() {
    keepSize = glm::ivec2(-1);
}

void TextLayout::startPlacing() {
    placedGlyphs.clear();
    // Starting from the extremes lets the first place() set both corners; until then low > high,
    // which bounds() reads as no ink.
    inkLow = glm::vec2(std::numeric_limits<float>::max());
    inkHigh = glm::vec2(std::numeric_limits<float>::lowest());
}

void TextLayout::place(const Glyph& glyph, glm::vec2 topLeft) {
    const PlacedGlyph placed{&glyph, topLeft};
    inkLow = glm::min(inkLow, topLeft);
    inkHigh = glm::max(inkHigh, topLeft + glm::vec2(glyph.width, glyph.height));
    // The ink rectangle grows for every glyph, even one keepSize leaves out of placedGlyphs, so
    // bounds() still covers the whole string.
    if (keepSize.x < 0 || reaches(placed, keepSize.x, keepSize.y)) placedGlyphs.items().push_back(placed);
}

template <typename Decoder>
glm::vec2 TextLayout::layOutCodes(Decoder decoder, glm::vec2 pen, unsigned pixelSize) {
    startPlacing();
    const float startX = pen.x;
    // Signed and wide: a glyph far above the baseline gives a negative candidate, not a wrap.
    std::int64_t lineHeight = 0;
    for (char32_t code = 0; decoder.next(code);) {
        if (code == carriageReturn || code == tab) continue;
        if (code == lineFeed) {
            // The drop is the tallest glyph of the finished line; a line with no glyphs adds 0, so
            // line feeds in a row do not move the pen down.
            pen.y += static_cast<float>(lineHeight);
            pen.x = startX;
            lineHeight = 0;
            continue;
        }
        const Glyph& glyph = cache.load(code, pixelSize);
        // This is the bitmap's bottom below the pen, plus one: with pixelSize 16, bearingY 12 and
        // height 15 the bitmap spans rows 4 to 19, giving 20.
        lineHeight = std::max(lineHeight, std::int64_t{pixelSize} - glyph.bearingY + std::int64_t{glyph.height} + 1);
        // A glyph without pixels (a space) only moves the pen: a quad would draw nothing.
        if (glyph.width != 0 && glyph.height != 0) {
            const float top = pen.y + static_cast<float>(pixelSize) - static_cast<float>(glyph.bearingY);
            place(glyph, {pen.x + static_cast<float>(glyph.bearingX), top});
        }
        pen.x += static_cast<float>(glyph.advance);
    }
    return pen;
}

TextBounds TextLayout::bounds(glm::vec2 pen) const {
    TextBounds result;
    result.pen = pen;
    // No glyph with pixels was placed, so min and max stay at (0, 0) and only the pen is reported.
    if (inkLow.x > inkHigh.x) return result;
    result.min = inkLow;
    result.max = inkHigh;
    return result;
}

TextLayout::PageRange& TextLayout::rangeOf(std::uint32_t page) {
    // A string spans a handful of pages at most.
    const auto found =
        std::find_if(ranges.begin(), ranges.end(), [page](const PageRange& range) { return range.page == page; });
    if (found != ranges.end()) return *found;
    // A new page is appended with zero counts, so pages() lists pages in the order they first
    // appear; the cache is asked for its kind once per page per arrangement.
    ranges.push_back({page, 0, 0, cache.kindOf(page)});
    return ranges.back();
}

// A counting sort by page keeps the text order within a page.
TexelRect TextLayout::arrangeQuads(int width, int height) {
    ranges.clear();
    glm::vec2 low{std::numeric_limits<float>::max()};
    glm::vec2 high{std::numeric_limits<float>::lowest()};
    std::uint32_t quadCount = 0;
    for (const PlacedGlyph& glyph : placed()) {
        if (!reaches(glyph, width, height)) continue;
        low = glm::min(low, glyph.topLeft);
        high = glm::max(high, glyph.topLeft + glm::vec2(glyph.glyph->width, glyph.glyph->height));
        // Only quads that reach the target are counted and measured, so the returned rectangle
        // ignores clipped-away glyphs.
        ++rangeOf(glyph.glyph->texture).indexCount;
        ++quadCount;
    }
    // Counts become quad ranges, and firstIndex the next free quad of each page meanwhile.
    std::uint32_t firstQuad = 0;
    for (PageRange& range : ranges) {
        // A running sum turns counts into starts: pages holding 3 and 2 quads start at quads 0 and
        // 3.
        range.firstIndex = firstQuad;
        firstQuad += range.indexCount;
    }
    pageQuads.clear();
    std::vector<PlacedGlyph>& out = pageQuads.items();
    out.resize(quadCount);
    for (const PlacedGlyph& glyph : placed()) {
        // Each quad goes to its page's next free slot, leaving firstIndex one past the page's last
        // quad.
        if (reaches(glyph, width, height)) out[rangeOf(glyph.glyph->texture).firstIndex++] = glyph;
    }
    for (PageRange& range : ranges) {
        // Stepping back by the count recovers the start, then quads become indices: a page holding
        // quads [3, 5) gets firstIndex 18 and indexCount 12.
        range.firstIndex = (range.firstIndex - range.indexCount) * indicesPerQuad;
        range.indexCount *= indicesPerQuad;
    }
    // With nothing drawn, low and high still hold their extremes and must not be turned into
    // texels.
    if (quadCount == 0) return {};
    const auto [left, right] = texelSpan(low.x, high.x, width);
    const auto [top, bottom] = texelSpan(low.y, high.y, height);
    return {left, top, right, bottom};
}

}  // namespace nuv::talmo::opengl::text
