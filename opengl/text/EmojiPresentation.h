#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <string_view>

namespace nuv::talmo::opengl::text {

// How a character asks to be drawn: as an emoji (in colour), as text (an outline), or as
// whichever face serves it first.
enum class Presentation { any, emoji, text };

// The presentation the character at `at` of `text` asks for: U+FE0F after it asks for emoji
// and U+FE0E for text; without a selector, a character whose Unicode Emoji_Presentation
// property is Yes (U+1F600) asks for emoji.
Presentation presentationAt(std::u32string_view text, std::size_t at);

// Whether the face draws its glyphs as colour bitmaps (CBDT or sbix strikes), which the
// glyph cache keeps in colour; outline and monochrome bitmap faces do not.
bool drawsInColour(FT_Face face);

}  // namespace nuv::talmo::opengl::text
