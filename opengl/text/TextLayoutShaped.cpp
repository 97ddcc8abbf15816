// TextLayout: shaped, wrapped and aligned text, placed with the glyph cache.

#include "opengl/text/TextLayout.h"

#include "opengl/Messages.h"
#include "opengl/text/Fixed26_6.h"
#include "opengl/text/Utf16Decoder.h"
#include "opengl/text/Utf8Decoder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace nuv::talmo::opengl::text {

namespace {

// How far below the box's top a block `blockHeight` tall starts, in whole pixels, so that
// glyphs placed from a pen at whole pixels stay there.
float blockOffset(const TextBox& box, float blockHeight) {
    if (!(box.height > 0.0f)) return 0.0f;
    const float room = box.height - blockHeight;
    switch (box.verticalAlign) {
    case VerticalAlign::Middle:
        return std::round(room / 2.0f);
    case VerticalAlign::Bottom:
        return std::round(room);
    case VerticalAlign::Top:
        break;
    }
    return 0.0f;
}

std::string_view bytesOf(std::u16string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

}  // namespace

glm::vec2 TextLayout::layOutShaped(std::u16string_view text, glm::vec2 pen, unsigned pixelSize, bool shaping,
                                   const TextBox* box) {
    ShapeCache::Entry* entry =
        shapedEntry({bytesOf(text), true, pixelSize, shaping, box ? *box : TextBox{}}, Utf16Decoder(text));
    return placeShaped(*entry, pen, pixelSize, box);
}

glm::vec2 TextLayout::layOutShaped(std::string_view utf8, glm::vec2 pen, unsigned pixelSize, bool shaping,
                                   const TextBox* box) {
    ShapeCache::Entry* entry = shapedEntry({utf8, false, pixelSize, shaping, box ? *box : TextBox{}}, Utf8Decoder(utf8));
    return placeShaped(*entry, pen, pixelSize, box);
}

void TextLayout::forgetShapes() {
    shapes.clear();
    shapedLayout.forgetAll();
}

template <typename Decoder>
ShapeCache::Entry* TextLayout::shapedEntry(const ShapeCache::Key& key, Decoder decoder) {
    if (ShapeCache::Entry* kept = shapes.find(key)) return kept;
    // The main face at this size first, with its own errors: what unshaped text reports.
    FontSet& fonts = cache.fontSet();
    FontSet::checkPixelSize(key.pixelSize);
    fonts.lineSpacing(key.pixelSize);
    codePoints.clear();
    for (char32_t code = 0; decoder.next(code);) {
        if (code != carriageReturn && code != tab) codePoints.push_back(code);
    }
    if (!shapedLayout.layOut(codePoints, fonts.faces(), key.pixelSize, key.shaping, key.box)) {
        MessageLine() << "Cannot set char size: the main font cannot be shaped at " << key.pixelSize << " px";
        throw std::runtime_error("Cannot set char size");
    }
    return &shapes.store(key, shapedLayout.glyphs(), shapedLayout.lines());
}

glm::vec2 TextLayout::placeShaped(ShapeCache::Entry& entry, glm::vec2 pen, unsigned pixelSize, const TextBox* box) {
    // Lines without glyphs (an empty or blank string) still need their heights.
    if (entry.records.size() != entry.glyphs.size() || entry.lineHeights.size() != entry.lines.size()) {
        entry.records.clear();
        entry.lineHeights.clear();
        for (const LaidLine& line : entry.lines) {
            // As line feeds stack unshaped lines: below the tallest glyph, 0 for none.
            std::int64_t height = 0;
            for (std::uint32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
                const PositionedGlyph& positioned = entry.glyphs[g];
                const Glyph& glyph = cache.loadIndex(positioned.face, positioned.index, pixelSize);
                entry.records.push_back(&glyph);
                height = std::max(height, std::int64_t{pixelSize} - glyph.bearingY + glyph.height + 1);
            }
            entry.lineHeights.push_back(static_cast<std::int32_t>(height));
        }
    }
    // In a box every line takes the same room, whatever its glyphs: evenly spaced lines.
    const float spacing = box ? static_cast<float>(cache.fontSet().lineSpacing(pixelSize)) : 0.0f;
    placedGlyphs.clear();
    std::vector<PlacedGlyph>& out = placedGlyphs.items();
    float top = pen.y + (box ? blockOffset(*box, static_cast<float>(entry.lines.size()) * spacing) : 0.0f);
    glm::vec2 end = {pen.x, top};
    for (std::size_t l = 0; l < entry.lines.size(); ++l) {
        const LaidLine& line = entry.lines[l];
        for (std::uint32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
            const Glyph& glyph = *entry.records[g];
            if (glyph.width == 0 || glyph.height == 0) continue;
            const PositionedGlyph& positioned = entry.glyphs[g];
            out.push_back({&glyph,
                           {pen.x + static_cast<float>(positioned.x + glyph.bearingX),
                            top + static_cast<float>(std::int64_t{pixelSize} - glyph.bearingY - positioned.y)}});
        }
        end = {pen.x + static_cast<float>(roundPixels(line.right)), top};
        top += box ? spacing : static_cast<float>(entry.lineHeights[l]);
    }
    return end;
}

}  // namespace nuv::talmo::opengl::text
