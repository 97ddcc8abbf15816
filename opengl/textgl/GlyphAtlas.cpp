/*
 * Holds one GL texture that mirrors a text::GlyphPage: create() allocates an empty size-by-size
 * texture in the page kind's format, and upload() copies in only the page's changed rectangle,
 * after taking over the page's packing cursors. The texture belongs to the context current at
 * create(). release(), called by the destructor and by move assignment, deletes it only when the
 * owner's release reports true, and zeroes the name in every case. Moves hand over the texture and
 * the owner and leave the source with name 0, so destroying the source deletes nothing.
 */
#include "opengl/textgl/GlyphAtlas.h"

#include <GL/glew.h>

#include <utility>

namespace nuv::talmo::opengl::textgl {

namespace {

// Colour pages hold RGBA texels, every other kind a single red channel, which the direct text
// shaders read as coverage through .x.
GLenum formatOf(text::PageKind kind) {
    return kind == text::PageKind::colour ? GL_RGBA : GL_RED;
}

}  // namespace

GlyphAtlas GlyphAtlas::create(text::PageKind kind) {
    GlyphAtlas atlas;
    atlas.owner.record(GlContext::current());
    glGenTextures(1, &atlas.texture);
    glBindTexture(GL_TEXTURE_2D, atlas.texture);
    // Linear filtering serves glyphs placed between pixels; clamping keeps samples at the atlas
    // border from blending in texels from the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLenum format = formatOf(kind);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), size, size, 0, format, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return atlas;
}

GlyphAtlas::~GlyphAtlas() {
    release();
}

void GlyphAtlas::release() {
    if (owner.release("Glyph atlas texture") && texture != 0) glDeleteTextures(1, &texture);
    texture = 0;
}

GlyphAtlas::GlyphAtlas(GlyphAtlas&& other) noexcept
    : texture(std::exchange(other.texture, 0)),
      cursorX(other.cursorX),
      cursorY(other.cursorY),
      rowHeight(other.rowHeight),
      owner(std::move(other.owner)) {}

GlyphAtlas& GlyphAtlas::operator=(GlyphAtlas&& other) noexcept {
    if (this == &other) return *this;
    release();
    texture = std::exchange(other.texture, 0);
    cursorX = other.cursorX;
    cursorY = other.cursorY;
    rowHeight = other.rowHeight;
    owner = std::move(other.owner);
    return *this;
}

void GlyphAtlas::upload(const text::GlyphPage& page) {
    cursorX = page.cursorX();
    cursorY = page.cursorY();
    rowHeight = page.rowHeight();
    // Also for a glyph without pixels (a space), which packs a cell but uploads nothing:
    // callers may rely on the alignment a new glyph leaves.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const text::TexelRect& changed = page.changed();
    // An empty change uploads nothing, but the cursors above are already updated.
    if (changed.empty()) return;
    // The page's rows are `size` bytes apart; the rectangle is read out of them in place.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(size));
    glBindTexture(GL_TEXTURE_2D, texture);
    // With changed.left 3 and changed.top 2, the first changed texel lies (2 * size + 3) texels
    // into the page, that many times channels() bytes.
    const unsigned char* first =
        page.texels() + (static_cast<std::size_t>(changed.top) * size + changed.left) * page.channels();
    glTexSubImage2D(GL_TEXTURE_2D, 0, changed.left, changed.top, changed.right - changed.left,
                    changed.bottom - changed.top, formatOf(page.kind()), GL_UNSIGNED_BYTE, first);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Row length goes back to 0 for later uploads; the alignment of 1 stays.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace nuv::talmo::opengl::textgl
