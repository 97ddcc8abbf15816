/*
 * Owns one square single-channel texture, `size` texels a side, in which glyph cells are packed
 * left to right in rows; cursorX, cursorY and rowHeight hold the packing state. Callers check
 * fits, reserve the cell, then upload the bitmap at the returned corner. The texture is deleted
 * only when its creating context is current, and a move hands it over, leaving the source empty.
 */
#include "opengl/object/GlyphAtlas.h"

#include <GL/glew.h>

#include <algorithm>
#include <utility>

namespace nuv::talmo::opengl::object {

GlyphAtlas GlyphAtlas::create() {
    GlyphAtlas atlas;
    // The context is remembered so release can check it before deleting.
    atlas.context = GlContext::current();
    glGenTextures(1, &atlas.texture);
    glBindTexture(GL_TEXTURE_2D, atlas.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The nullptr data allocates size × size red bytes without filling them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return atlas;
}

GlyphAtlas::~GlyphAtlas() {
    release();
}

void GlyphAtlas::release() {
    if (texture != 0 && GlContext::isCurrent(context, "Glyph atlas texture")) glDeleteTextures(1, &texture);
    // Both are zeroed even when the delete is skipped, so a second release does nothing.
    texture = 0;
    context = nullptr;
}

GlyphAtlas::GlyphAtlas(GlyphAtlas&& other) noexcept
    : texture(std::exchange(other.texture, 0)),
      cursorX(other.cursorX),
      cursorY(other.cursorY),
      rowHeight(other.rowHeight),
      context(std::exchange(other.context, nullptr)) {}

GlyphAtlas& GlyphAtlas::operator=(GlyphAtlas&& other) noexcept {
    // Without this guard, release would delete the very texture being moved in.
    if (this == &other) return *this;
    release();
    texture = std::exchange(other.texture, 0);
    cursorX = other.cursorX;
    cursorY = other.cursorY;
    rowHeight = other.rowHeight;
    context = std::exchange(other.context, nullptr);
    return *this;
}

glm::uvec2 GlyphAtlas::nextCell(std::uint32_t cellWidth) const {
    // A cell that overflows the row starts the next row; for example, with size 1024, cursorX 1000
    // and cellWidth 30, it gives (0, cursorY + rowHeight). Unlike reserve, this changes no state.
    if (cursorX + cellWidth > size) return {0, cursorY + rowHeight};
    return {cursorX, cursorY};
}

bool GlyphAtlas::fits(std::uint32_t cellWidth, std::uint32_t width, std::uint32_t height) const {
    const glm::uvec2 cell = nextCell(cellWidth);
    // Compared as differences so that a huge bitmap cannot wrap the sum round.
    return holds(width, height) && cell.x <= size - width && cell.y <= size - height;
}

glm::uvec2 GlyphAtlas::reserve(std::uint32_t cellWidth, std::uint32_t height) {
    // Uses the same wrap rule as nextCell, so fits and reserve agree on the corner.
    if (cursorX + cellWidth > size) {
        cursorX = 0;
        cursorY += rowHeight;
        rowHeight = 0;
    }
    const glm::uvec2 cell{cursorX, cursorY};
    cursorX += cellWidth;
    // A row is as tall as its tallest glyph, so the next row begins below all of them.
    rowHeight = std::max(rowHeight, height);
    return cell;
}

void GlyphAtlas::upload(glm::uvec2 topLeft, std::uint32_t width, std::uint32_t height,
                        const unsigned char* pixels) const {
    // FreeType's coverage rows are tightly packed bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(topLeft.x), static_cast<GLint>(topLeft.y),
                    static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RED, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace nuv::talmo::opengl::object
