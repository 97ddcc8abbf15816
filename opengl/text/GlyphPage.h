#pragma once

#include "opengl/text/PageKind.h"
#include "opengl/text/TexelRect.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuv::talmo::opengl::text {

// One 1024 x 1024 page of 8-bit glyph coverage in memory, packed row by row, with the
// rectangle written since the renderer last took the page's changes. A colour page
// (PageKind::colour) holds four bytes per texel instead: premultiplied red, green, blue and
// alpha.
//
// Packing: a glyph takes a cell `cellWidth` columns wide at the cursor; a cell that would
// pass the right edge starts a new row at x 0, below the tallest bitmap of the row before.
// A cell ending exactly at the right edge stays in its row. Rows follow each other with no
// gap. Texels that no glyph was written to are 0.
//
// Threading: no shared state; one object per thread.
class GlyphPage {
public:
    static constexpr std::uint32_t size = 1024;  // texels per side

    // Whether a `width` x `height` bitmap fits on an empty page.
    static bool holds(std::uint32_t width, std::uint32_t height) { return width <= size && height <= size; }

    // `name` is what the glyphs of this page carry as Glyph::texture; `index` is the page's
    // place among those of `pixelSize`, oldest first.
    GlyphPage(std::uint32_t name, unsigned pixelSize, std::size_t index, PageKind kind = PageKind::coverage);

    // Top-left of the cell that a glyph `cellWidth` columns wide would take: the cursor, or
    // the start of the next row.
    glm::uvec2 nextCell(std::uint32_t cellWidth) const;
    // Whether a `width` x `height` bitmap at nextCell(cellWidth) stays inside the page.
    bool fits(std::uint32_t cellWidth, std::uint32_t width, std::uint32_t height) const;
    // Takes the cell at nextCell(cellWidth) for a bitmap `height` rows tall and moves the
    // cursor past it; returns the cell's top-left.
    glm::uvec2 reserve(std::uint32_t cellWidth, std::uint32_t height);
    // Copies `height` tightly packed rows of `width` texels (channels() bytes each) to
    // `topLeft` and adds them to the changed rectangle. The bitmap must lie inside the page
    // (see fits()).
    void write(glm::uvec2 topLeft, std::uint32_t width, std::uint32_t height, const unsigned char* rows);

    // The texels written since the last takeChanges(); empty when none.
    const TexelRect& changed() const { return changedRect; }
    void takeChanges() { changedRect = {}; }

    // All texels, row by row: `size` x channels() bytes per row.
    const unsigned char* texels() const { return coverage.data(); }
    // The first byte of a texel: a coverage page's coverage.
    unsigned char at(std::uint32_t x, std::uint32_t y) const {
        return coverage[(std::size_t{y} * size + x) * channels()];
    }
    unsigned channels() const { return texelBytesOf(pageKind); }
    PageKind kind() const { return pageKind; }

    std::uint32_t name() const { return pageName; }
    unsigned pixelSize() const { return pagePixelSize; }
    std::size_t index() const { return pageIndex; }
    std::uint32_t cursorX() const { return cursor.x; }  // left of the next free cell in the current row
    std::uint32_t cursorY() const { return cursor.y; }  // top of the current row
    std::uint32_t rowHeight() const { return tallest; }  // tallest bitmap of the current row so far

private:
    std::vector<unsigned char> coverage;
    PageKind pageKind;
    TexelRect changedRect;
    std::uint32_t pageName;
    unsigned pagePixelSize;
    std::size_t pageIndex;
    glm::uvec2 cursor{0, 0};
    std::uint32_t tallest = 0;
};

}  // namespace nuv::talmo::opengl::text
