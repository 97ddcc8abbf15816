#pragma once

#include <cstdint>

namespace nuv::talmo::opengl::text {

// What the texels of a glyph page hold, and so how its glyphs are drawn: coverage (one byte
// a texel, drawn in the text's colour) or colour glyphs such as emoji (premultiplied RGBA,
// drawn in their own colours). A further kind of page (signed distances, say) is one more
// value here and one more page family on the GL side.
enum class PageKind : std::uint8_t { coverage, colour };

// Bytes per texel of a page of `kind`.
constexpr unsigned texelBytesOf(PageKind kind) {
    return kind == PageKind::colour ? 4u : 1u;
}

}  // namespace nuv::talmo::opengl::text
