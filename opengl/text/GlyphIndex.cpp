/*
 * Records glyph pointers in the two-level table that find() reads.
 */
#include "opengl/text/GlyphIndex.h"

namespace nuv::talmo::opengl::text {

void GlyphIndex::add(char32_t code, const Glyph& glyph) {
    if (code >= planeSize) return;
    std::unique_ptr<Block>& block = blocks[code / blockSize];
    // Block{} starts every slot null, which find() reports as no glyph.
    if (!block) block = std::make_unique<Block>(Block{});
    (*block)[code % blockSize] = &glyph;
}

}  // namespace nuv::talmo::opengl::text
