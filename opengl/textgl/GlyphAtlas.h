#pragma once

#include "opengl/gl/GlOwner.h"
#include "opengl/text/GlyphPage.h"

#include <cstddef>
#include <cstdint>

namespace nuv::talmo::opengl::textgl {

// The GL side of one glyph page (text::GlyphPage): a 1024 x 1024 single-channel (GL_RED)
// texture that mirrors the page's coverage, with the page's packing cursor as of its last
// upload. The atlas owns its texture and deletes it in its destructor, so it can be moved
// but not copied. The texture belongs to the context current at create(): when another
// context is current at destruction, the texture is left alone (one line through the
// message sink) rather than deleting that context's texture of the same name.
//
// Threading: only the thread whose GL context is current may create, fill or destroy one.
class GlyphAtlas {
public:
    static constexpr std::uint32_t size = text::GlyphPage::size;  // texels per side

    // A new texture with storage only: texels not yet written are undefined. The atlas of a
    // colour page is GL_RGBA.
    static GlyphAtlas create(text::PageKind kind = text::PageKind::coverage);

    GlyphAtlas() = default;
    ~GlyphAtlas();
    GlyphAtlas(GlyphAtlas&& other) noexcept;
    GlyphAtlas& operator=(GlyphAtlas&& other) noexcept;
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Copies the page's changed rectangle into the texture with one glTexSubImage2D (none
    // when nothing changed; GL_RGBA for a colour page) and takes over its cursor. Leaves
    // GL_UNPACK_ALIGNMENT at 1, GL_UNPACK_ROW_LENGTH at 0 and no 2D texture bound.
    void upload(const text::GlyphPage& page);

    std::uint32_t texture = 0;    // GL texture name; 0 = none
    std::uint32_t cursorX = 0;    // left of the next free cell in the current row, texels
    std::uint32_t cursorY = 0;    // top of the current row, texels
    std::uint32_t rowHeight = 0;  // tallest bitmap in the current row so far, texels
    gl::GlOwner owner;                // the context `texture` was made in

private:
    void release();
};

static_assert(offsetof(GlyphAtlas, texture) == 0 && offsetof(GlyphAtlas, cursorX) == 4 &&
                  offsetof(GlyphAtlas, cursorY) == 8 && offsetof(GlyphAtlas, rowHeight) == 12,
              "GlyphAtlas starts with four 32-bit fields");

}  // namespace nuv::talmo::opengl::textgl
