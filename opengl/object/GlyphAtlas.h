#pragma once

#include "opengl/GlContext.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>

namespace nuv::talmo::opengl::object {

// One 1024 x 1024 single-channel (GL_RED) texture that glyph bitmaps are packed into row by
// row, with the cursor of the next free cell. Rows run towards larger y, each as tall as its
// tallest bitmap. The atlas owns its texture and deletes it in its destructor, so it can be
// moved but not copied. The texture belongs to the context current at create(): when
// another context is current at destruction, the texture is left alone (one line on
// standard error) rather than deleting that context's texture of the same name.
//
// Threading: only the thread whose GL context is current may create, fill or destroy one.
class GlyphAtlas {
public:
    static constexpr std::uint32_t size = 1024;  // texels per side

    // A new texture with storage only: texels not yet written are undefined.
    static GlyphAtlas create();
    // Whether a `width` x `height` bitmap fits on an empty page.
    static bool holds(std::uint32_t width, std::uint32_t height) { return width <= size && height <= size; }

    GlyphAtlas() = default;
    ~GlyphAtlas();
    GlyphAtlas(GlyphAtlas&& other) noexcept;
    GlyphAtlas& operator=(GlyphAtlas&& other) noexcept;
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Top-left of the cell that a glyph `cellWidth` columns wide would take: the cursor, or
    // the start of the next row when the cell would pass the right edge. A cell ending
    // exactly at the right edge stays in the row.
    glm::uvec2 nextCell(std::uint32_t cellWidth) const;
    // Whether a `width` x `height` bitmap at nextCell(cellWidth) stays inside the texture.
    bool fits(std::uint32_t cellWidth, std::uint32_t width, std::uint32_t height) const;
    // Takes the cell at nextCell(cellWidth) for a bitmap `height` rows tall and moves the
    // cursor past it; returns the cell's top-left.
    glm::uvec2 reserve(std::uint32_t cellWidth, std::uint32_t height);
    // Writes tightly packed rows of 8-bit coverage at `topLeft`. Leaves GL_UNPACK_ALIGNMENT
    // at 1 and no 2D texture bound.
    void upload(glm::uvec2 topLeft, std::uint32_t width, std::uint32_t height, const unsigned char* pixels) const;

    std::uint32_t texture = 0;    // GL texture name; 0 = none
    std::uint32_t cursorX = 0;    // left of the next free cell in the current row, texels
    std::uint32_t cursorY = 0;    // top of the current row, texels
    std::uint32_t rowHeight = 0;  // tallest bitmap in the current row so far, texels
    GLFWwindow* context = nullptr;  // the context `texture` was made in; null = none

private:
    void release();
};

static_assert(offsetof(GlyphAtlas, texture) == 0 && offsetof(GlyphAtlas, cursorX) == 4 &&
                  offsetof(GlyphAtlas, cursorY) == 8 && offsetof(GlyphAtlas, rowHeight) == 12,
              "GlyphAtlas starts with four 32-bit fields");

}  // namespace nuv::talmo::opengl::object
