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
    if (bytesOf(text).size() > keptBytes) return layOutInParts(Utf16Decoder(text), pen, pixelSize, shaping, box);
    ShapeCache::Entry* entry =
        shapedEntry({bytesOf(text), true, pixelSize, shaping, box ? *box : TextBox{}}, Utf16Decoder(text));
    return placeShaped(*entry, pen, pixelSize, box);
}

glm::vec2 TextLayout::layOutShaped(std::string_view utf8, glm::vec2 pen, unsigned pixelSize, bool shaping,
                                   const TextBox* box) {
    if (utf8.size() > keptBytes) return layOutInParts(Utf8Decoder(utf8), pen, pixelSize, shaping, box);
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
        cannotShape(key.pixelSize);
    }
    return &shapes.store(key, shapedLayout.glyphs(), shapedLayout.lines());
}

// A string too long to keep, laid out and placed a part at a time: what it costs beyond its
// bytes is bounded by the part length (or by its longest line where lines are longer), and
// only the glyphs kept (keepWithin()) are held.
template <typename Decoder>
glm::vec2 TextLayout::layOutInParts(const Decoder& decoder, glm::vec2 pen, unsigned pixelSize, bool shaping,
                                    const TextBox* box) {
    FontSet& fonts = cache.fontSet();
    FontSet::checkPixelSize(pixelSize);
    const TextBox shapingBox = box ? *box : TextBox{};
    // The main face at this size first, with its own errors, as for a kept string.
    const auto lineSpacing = static_cast<float>(fonts.lineSpacing(pixelSize));
    const float spacing = box ? lineSpacing : 0.0f;
    // Lines aligned in the widest, or a block placed in the box's height: a first pass finds
    // the widest line and counts the lines.
    std::int32_t alignWidth = 0;
    std::size_t lineCount = 0;
    const bool placedInHeight = box && box->height > 0.0f && box->verticalAlign != VerticalAlign::Top;
    if ((shapingBox.maxWidth <= 0.0f && shapingBox.align != TextAlign::Left) || placedInHeight) {
        layOutParts(decoder, pixelSize, shaping, shapingBox, 0,
                    [&] { lineCount += shapedLayout.lines().size(); });
        alignWidth = shapedLayout.widestLine();
    }
    startPlacing();
    float top = pen.y + (box ? blockOffset(*box, static_cast<float>(lineCount) * spacing) : 0.0f);
    glm::vec2 end = {pen.x, top};
    layOutParts(decoder, pixelSize, shaping, shapingBox, alignWidth, [&] {
        placeLines(shapedLayout.glyphs(), shapedLayout.lines(), nullptr, pen, pixelSize, spacing, top, end);
    });
    shapedLayout.trim(partLength);
    codePoints.clear();
    if (codePoints.capacity() > 4 * partLength) std::u32string().swap(codePoints);
    return end;
}

template <typename Decoder, typename Place>
void TextLayout::layOutParts(Decoder decoder, unsigned pixelSize, bool shaping, const TextBox& box,
                             std::int32_t alignWidth, Place place) {
    if (!shapedLayout.begin(cache.fontSet().faces(), pixelSize, shaping, box, alignWidth)) cannotShape(pixelSize);
    codePoints.clear();
    std::size_t wanted = partLength;
    bool continues = false;  // the paragraph began in an earlier part
    for (bool more = true; more;) {
        bool ends = false;
        for (char32_t code = 0; codePoints.size() < wanted;) {
            if (!decoder.next(code)) {
                more = false;
                ends = true;
                break;
            }
            if (code == lineFeed) {
                ends = true;
                break;
            }
            if (code != carriageReturn && code != tab) codePoints.push_back(code);
        }
        const std::size_t taken = shapedLayout.addLines(codePoints, continues, ends);
        if (taken == ShapedLayout::failed) cannotShape(pixelSize);
        place();
        shapedLayout.clearLines();
        if (ends) {
            codePoints.clear();
            continues = false;
            wanted = partLength;
        } else if (taken == 0) {
            wanted *= 2;  // no line ended within the part: a longer one
        } else {
            codePoints.erase(0, taken);
            continues = true;
            wanted = partLength;
        }
    }
}

void TextLayout::cannotShape(unsigned pixelSize) {
    MessageLine() << "Cannot set char size: the main font cannot be shaped at " << pixelSize << " px";
    throw std::runtime_error("Cannot set char size");
}

glm::vec2 TextLayout::placeShaped(ShapeCache::Entry& entry, glm::vec2 pen, unsigned pixelSize, const TextBox* box) {
    if (entry.records.size() != entry.glyphs.size()) {
        entry.records.clear();
        for (const PositionedGlyph& positioned : entry.glyphs) {
            entry.records.push_back(&cache.loadIndex(positioned.face, positioned.index, pixelSize));
        }
    }
    // In a box every line takes the same room, whatever its glyphs: evenly spaced lines.
    const float spacing = box ? static_cast<float>(cache.fontSet().lineSpacing(pixelSize)) : 0.0f;
    startPlacing();
    float top = pen.y + (box ? blockOffset(*box, static_cast<float>(entry.lines.size()) * spacing) : 0.0f);
    glm::vec2 end = {pen.x, top};
    placeLines(entry.glyphs, entry.lines, entry.records.data(), pen, pixelSize, spacing, top, end);
    return end;
}

void TextLayout::placeLines(const std::vector<PositionedGlyph>& glyphs, const std::vector<LaidLine>& lines,
                            const Glyph* const* records, glm::vec2 pen, unsigned pixelSize, float spacing,
                            float& top, glm::vec2& end) {
    for (const LaidLine& line : lines) {
        // Without a box, as line feeds stack unshaped lines: below the tallest glyph, 0 for none.
        std::int64_t height = 0;
        for (std::uint32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
            const PositionedGlyph& positioned = glyphs[g];
            const Glyph& glyph =
                records != nullptr ? *records[g] : cache.loadIndex(positioned.face, positioned.index, pixelSize);
            height = std::max(height, std::int64_t{pixelSize} - glyph.bearingY + glyph.height + 1);
            if (glyph.width == 0 || glyph.height == 0) continue;
            place(glyph, {pen.x + static_cast<float>(positioned.x + glyph.bearingX),
                          top + static_cast<float>(std::int64_t{pixelSize} - glyph.bearingY - positioned.y)});
        }
        end = {pen.x + static_cast<float>(roundPixels(line.right)), top};
        top += spacing > 0.0f ? spacing : static_cast<float>(height);
    }
}

}  // namespace nuv::talmo::opengl::text
