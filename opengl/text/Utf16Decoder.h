#pragma once

#include <cstddef>
#include <string_view>

namespace nuv::talmo::opengl::text {

// Reads UTF-16 text one code point at a time, without allocating; the counterpart of
// Utf8Decoder for the text layout. A high surrogate followed by a low one is one code point;
// any other surrogate is passed on as the code unit's own value, so that it shows as the
// font's missing glyph rather than being dropped.
//
// Ownership: the decoder keeps a view; the code units must outlive it. Threading: a decoder
// is used by one thread at a time.
class Utf16Decoder {
public:
    explicit Utf16Decoder(std::u16string_view text) : text(text) {}

    // Decodes the next code point into `codePoint` and returns true; returns false, leaving
    // `codePoint` alone, once the input is used up.
    bool next(char32_t& codePoint) {
        if (position >= text.size()) return false;
        const char16_t unit = text[position++];
        codePoint = unit;
        if (isHighSurrogate(unit) && position < text.size() && isLowSurrogate(text[position])) {
            codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                        (static_cast<char32_t>(text[position]) - 0xDC00);
            ++position;
        }
        return true;
    }

private:
    static bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    static bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

    std::u16string_view text;
    std::size_t position = 0;
};

}  // namespace nuv::talmo::opengl::text
