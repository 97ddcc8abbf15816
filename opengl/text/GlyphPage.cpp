/*
 * Packs glyph bitmaps into a page row by row. fits() checks the same nextCell() that reserve()
 * then takes, so it must be asked before reserve() moves the cursor; write() copies the rows and
 * grows the changed rectangle.
 */
#include "opengl/text/GlyphPage.h"

#include <algorithm>
#include <cstring>

namespace nuv::talmo::opengl::text {

GlyphPage::GlyphPage(std::uint32_t name, unsigned pixelSize, std::size_t index, PageKind kind)
    : coverage(std::size_t{size} * size * texelBytesOf(kind), 0),
      pageKind(kind),
      pageName(name),
      pagePixelSize(pixelSize),
      pageIndex(index) {}

glm::uvec2 GlyphPage::nextCell(std::uint32_t cellWidth) const {
    // Compared as a difference so that a huge cell cannot wrap the sum round.
    if (cellWidth > size - cursor.x) return {0, cursor.y + tallest};
    return cursor;
}

bool GlyphPage::fits(std::uint32_t cellWidth, std::uint32_t width, std::uint32_t height) const {
    const glm::uvec2 cell = nextCell(cellWidth);
    return holds(width, height) && cell.x <= size - width && cell.y <= size - height;
}

glm::uvec2 GlyphPage::reserve(std::uint32_t cellWidth, std::uint32_t height) {
    const glm::uvec2 cell = nextCell(cellWidth);
    // A new row was started, so its height restarts: cursor (1000, 0), tallest 20 and a 40-wide
    // cell give cell (0, 20), and tallest becomes this glyph's height.
    if (cell != cursor) tallest = 0;
    cursor = {cell.x + cellWidth, cell.y};
    tallest = std::max(tallest, height);
    return cell;
}

void GlyphPage::write(glm::uvec2 topLeft, std::uint32_t width, std::uint32_t height, const unsigned char* rows) {
    if (width == 0 || height == 0) return;
    const unsigned texelBytes = channels();
    for (std::uint32_t row = 0; row < height; ++row) {
        // Offsets are in bytes: a colour page has four per texel, so x and the row stride both
        // scale by channels().
        std::memcpy(&coverage[(std::size_t{topLeft.y + row} * size + topLeft.x) * texelBytes],
                    rows + std::size_t{row} * width * texelBytes, std::size_t{width} * texelBytes);
    }
    const auto left = static_cast<int>(topLeft.x);
    const auto top = static_cast<int>(topLeft.y);
    changedRect.unite({left, top, left + static_cast<int>(width), top + static_cast<int>(height)});
}

}  // namespace nuv::talmo::opengl::text
