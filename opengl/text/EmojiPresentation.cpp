/*
 * Decides how a character should be drawn, from a variation selector after it or else from ICU's
 * Emoji_Presentation property, and whether a FreeType face gives colour bitmaps.
 */
#include "opengl/text/EmojiPresentation.h"

#include <unicode/uchar.h>

namespace nuv::talmo::opengl::text {

namespace {

constexpr char32_t textSelector = 0xFE0E;
constexpr char32_t emojiSelector = 0xFE0F;

}  // namespace

Presentation presentationAt(std::u32string_view text, std::size_t at) {
    // The selector must be the very next code point; the last character has none to check.
    if (at + 1 < text.size()) {
        if (text[at + 1] == emojiSelector) return Presentation::emoji;
        if (text[at + 1] == textSelector) return Presentation::text;
    }
    // ICU answers false for values that are no code point.
    return u_hasBinaryProperty(static_cast<UChar32>(text[at]), UCHAR_EMOJI_PRESENTATION) ? Presentation::emoji
                                                                                         : Presentation::any;
}

bool drawsInColour(FT_Face face) {
    return FT_HAS_COLOR(face) && FT_HAS_FIXED_SIZES(face);
}

}  // namespace nuv::talmo::opengl::text
