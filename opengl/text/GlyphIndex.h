#pragma once

#include "opengl/text/Glyph.h"

#include <array>
#include <memory>

namespace nuv::talmo::opengl::text {

// Cached glyphs of one pixel size by code point, found without walking a tree: a two-level
// table over the Basic Multilingual Plane whose blocks of 256 code points are made when a
// glyph of the block is first added. It points into the glyph cache, which keeps the
// records; code points beyond the plane are never held here.
//
// Threading: no shared state; one object per thread.
class GlyphIndex {
public:
    // The glyph added for `code`, or null.
    const Glyph* find(char32_t code) const {
        if (code >= planeSize) return nullptr;
        const std::unique_ptr<Block>& block = blocks[code / blockSize];
        return block ? (*block)[code % blockSize] : nullptr;
    }
    // Remembers `glyph`, which must outlive the index, for `code`; does nothing for a code
    // point beyond the plane.
    void add(char32_t code, const Glyph& glyph);

private:
    static constexpr char32_t planeSize = 0x10000;  // code points
    static constexpr char32_t blockSize = 256;      // code points
    using Block = std::array<const Glyph*, blockSize>;

    std::array<std::unique_ptr<Block>, planeSize / blockSize> blocks;
};

}  // namespace nuv::talmo::opengl::text
