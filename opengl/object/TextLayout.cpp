// Text: laying strings out, measuring them and turning the placed glyphs into the text mesh.

#include "opengl/object/Text.h"
#include "opengl/object/Utf16Decoder.h"
#include "opengl/object/Utf8Decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace nuv::talmo::opengl::object {

namespace {

// Lays UTF-8 or UTF-16 strings out into placed glyphs, one for each glyph that has pixels,
// measures them, and turns them into the text mesh. layOut fills the shared placed list and
// returns where the pen ends. measureText reads bounds from that list, and drawText hands the same
// result to drawPlaced. arrangeQuads sorts the quads that reach the viewport by atlas page,
// holdsUploadedQuads tells whether the mesh already holds them, and uploadQuads writes four
// vertices and six indices for each. Positions are layout units, with y growing downward from the
// top of the pen's line.
constexpr float atlasSize = static_cast<float>(GlyphAtlas::size);
constexpr std::uint32_t verticesPerQuad = 4;
constexpr std::uint32_t indicesPerQuad = 6;

Vertex textVertex(float x, float y, glm::vec4 color, float u, float v) {
    return Vertex{{x, y, 0.0f}, color, {0.0f, 0.0f, 0.0f}, {u, v}};
}

// The whole texels that a span [low, high) touches, within [0, limit].
std::pair<int, int> texelSpan(float low, float high, int limit) {
    // Clamps first, then floor and ceil round outward: low 2.5 and high 7.2 give texels 2 to 8,
    // and low -3 with limit 16 gives 0.
    const float end = static_cast<float>(limit);
    return {static_cast<int>(std::floor(std::clamp(low, 0.0f, end))),
            static_cast<int>(std::ceil(std::clamp(high, 0.0f, end)))};
}

}  // namespace

glm::vec2 Text::drawText(std::u16string_view text, glm::vec2 pen, unsigned pixelSize, glm::vec4 color) {
    return drawPlaced(layOut(Utf16Decoder(text), pen, pixelSize), color);
}

glm::vec2 Text::drawText(std::string_view utf8, glm::vec2 pen, unsigned pixelSize, glm::vec4 color) {
    return drawPlaced(layOut(Utf8Decoder(utf8), pen, pixelSize), color);
}

// Laid out from the origin, so min and max are offsets from the pen that a later drawText gets.
// Measuring loads glyphs just as drawing does, so it too can rasterise glyphs and upload atlas
// pages.
TextBounds Text::measureText(std::u16string_view text, unsigned pixelSize) {
    return placedBounds(layOut(Utf16Decoder(text), glm::vec2(0.0f), pixelSize));
}

TextBounds Text::measureText(std::string_view utf8, unsigned pixelSize) {
    return placedBounds(layOut(Utf8Decoder(utf8), glm::vec2(0.0f), pixelSize));
}

template <typename Decoder>
glm::vec2 Text::layOut(Decoder decoder, glm::vec2 pen, unsigned pixelSize) {
    // Each layout replaces the glyphs of the one before, so bounds and drawing read only the
    // latest string.
    placed.clear();
    std::vector<PlacedGlyph>& out = placed.items();
    const float startX = pen.x;
    // Signed and wide: a glyph far above the baseline gives a negative candidate, not a wrap.
    std::int64_t lineHeight = 0;
    for (char32_t code = 0; decoder.next(code);) {
        // Carriage returns and tabs take neither space nor a glyph, so "a\r\nb" lays out as
        // "a\nb".
        if (code == carriageReturn || code == tab) continue;
        // A line feed moves the pen down by the largest extent of the finished line and returns x
        // to the string's start, not to zero.
        if (code == lineFeed) {
            pen.y += static_cast<float>(lineHeight);
            pen.x = startX;
            lineHeight = 0;
            continue;
        }
        const Glyph& glyph = loadGlyph(code, pixelSize);
        // This is the extent below the line top: pixelSize 16, bearingY 12 and height 16 give 16 -
        // 12 + 16 + 1 = 21, so the next line starts 21 units lower.
        lineHeight = std::max(lineHeight, std::int64_t{pixelSize} - glyph.bearingY + std::int64_t{glyph.height} + 1);
        // A glyph without pixels (a space) only moves the pen: a quad would draw nothing.
        if (glyph.width != 0 && glyph.height != 0) {
            // The baseline lies pixelSize below the pen's y, and bearingY lifts the glyph's top
            // above it.
            const float top = pen.y + static_cast<float>(pixelSize) - static_cast<float>(glyph.bearingY);
            out.push_back({&glyph, {pen.x + static_cast<float>(glyph.bearingX), top}});
        }
        pen.x += static_cast<float>(glyph.advance);
    }
    // The pen ends past the last advance of the last line, ready for a following call to continue
    // from.
    return pen;
}

TextBounds Text::placedBounds(glm::vec2 pen) const {
    TextBounds bounds;
    bounds.pen = pen;
    // With no placed glyphs, only pen is set and min and max keep TextBounds' defaults.
    if (placed.items().empty()) return bounds;
    bounds.min = glm::vec2(std::numeric_limits<float>::max());
    bounds.max = glm::vec2(std::numeric_limits<float>::lowest());
    for (const PlacedGlyph& glyph : placed.items()) {
        bounds.min = glm::min(bounds.min, glyph.topLeft);
        bounds.max = glm::max(bounds.max, glyph.topLeft + glm::vec2(glyph.glyph->width, glyph.glyph->height));
    }
    return bounds;
}

// A counting sort by page keeps the text order within a page, so that overlapping glyphs
// of one page stack as in the string.
TexelRect Text::arrangeQuads() {
    // Rebuilt on each call, with one entry per atlas texture in the order each is first used.
    pages.clear();
    // A string spans a handful of pages at most.
    const auto pageOf = [this](GLuint texture) {
        const auto found = std::find_if(pages.begin(), pages.end(),
                                        [texture](const PageRange& page) { return page.texture == texture; });
        // The pointer points into pages. The second pass never adds a page, because the first pass
        // counted every one, so its pointers stay valid.
        if (found != pages.end()) return &*found;
        pages.push_back({texture, 0, 0});
        return &pages.back();
    };
    glm::vec2 low{std::numeric_limits<float>::max()};
    glm::vec2 high{std::numeric_limits<float>::lowest()};
    std::uint32_t quadCount = 0;
    for (const PlacedGlyph& glyph : placed.items()) {
        // A skipped quad counts toward neither the extent nor any page.
        if (!reachesTarget(glyph)) continue;
        low = glm::min(low, glyph.topLeft);
        high = glm::max(high, glyph.topLeft + glm::vec2(glyph.glyph->width, glyph.glyph->height));
        ++pageOf(glyph.glyph->texture)->indexCount;
        ++quadCount;
    }
    // Counts become index ranges, and firstIndex the next free quad of each page meanwhile.
    std::uint32_t firstQuad = 0;
    // This is a running sum in quad units: pages A with 2 quads and B with 1 start at 0 and 2.
    for (PageRange& page : pages) {
        page.firstIndex = firstQuad;
        firstQuad += page.indexCount;
    }
    quads.clear();
    std::vector<PlacedGlyph>& out = quads.items();
    out.resize(quadCount);
    for (const PlacedGlyph& glyph : placed.items()) {
        // Each glyph goes to the next free slot of its page, in string order.
        if (reachesTarget(glyph)) out[pageOf(glyph.glyph->texture)->firstIndex++] = glyph;
    }
    for (PageRange& page : pages) {
        // firstIndex has moved past the page's quads, so subtracting the count gives its first
        // quad again. A and B end at 2 and 3, then become index offsets 0 and 12, with counts 12
        // and 6.
        page.firstIndex = (page.firstIndex - page.indexCount) * indicesPerQuad;
        page.indexCount *= indicesPerQuad;
    }
    // With nothing to draw, the rectangle is empty.
    if (quadCount == 0) return {};
    const auto [left, right] = texelSpan(low.x, high.x, viewportWidth);
    const auto [top, bottom] = texelSpan(low.y, high.y, viewportHeight);
    return {left, top, right, bottom};
}

// A quad wholly outside the texture would make no fragment.
bool Text::reachesTarget(const PlacedGlyph& quad) const {
    // The comparisons are strict: a quad ending exactly at 0, or starting exactly at the
    // viewport's width or height, is out.
    const glm::vec2 end = quad.topLeft + glm::vec2(quad.glyph->width, quad.glyph->height);
    return end.x > 0.0f && quad.topLeft.x < static_cast<float>(viewportWidth) && end.y > 0.0f &&
           quad.topLeft.y < static_cast<float>(viewportHeight);
}

bool Text::holdsUploadedQuads(glm::vec4 color) const {
    // Quads are compared element by element, so an identical string relaid in the same colour
    // needs no upload. forgetGlyphs clears uploadValid, because dropped glyph records may have
    // their addresses reused.
    return uploadValid && color == uploadedColor && quads.items() == uploadedQuads.items();
}

void Text::uploadQuads(glm::vec4 color) {
    // Each quad's indices refer to its own four vertices, which start here.
    GLuint firstVertex = 0;
    for (const PlacedGlyph& quad : quads.items()) {
        addQuad(*quad.glyph, quad.topLeft, color, firstVertex);
        firstVertex += verticesPerQuad;
    }
    textMesh.upload(true);
    // The vertex array stays valid while the buffers keep their names.
    if (!textMesh.isVertexArrayCurrent(0)) textMesh.createVertexArray(0);
    // The swap makes the uploaded list the reference for holdsUploadedQuads without a copy; quads
    // keeps the old items until arrangeQuads clears it.
    std::swap(quads, uploadedQuads);
    uploadedColor = color;
    uploadValid = true;
}

// Texture coordinates are the glyph's texel rectangle in its atlas page, divided by the atlas
// size.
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
    // Top-left, top-right, bottom-left, then bottom-left, top-right, bottom-right: both triangles
    // wind the same way.
    textMesh.addIndices(firstVertex, firstVertex + 1, firstVertex + 2);
    textMesh.addIndices(firstVertex + 2, firstVertex + 1, firstVertex + 3);
}

}  // namespace nuv::talmo::opengl::object
