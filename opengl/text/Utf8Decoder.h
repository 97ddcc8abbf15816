#pragma once

#include <cstddef>
#include <string_view>

namespace nuv::talmo::opengl::text {

// Reads UTF-8 text one code point at a time, without allocating.
//
// Ill-formed input never stops the decoder and never makes it read past the view: each
// maximal subpart of an ill-formed sequence becomes one U+FFFD, the practice the Unicode
// Standard recommends (chapter 3, "U+FFFD Substitution of Maximal Subparts"). A maximal
// subpart is the longest start of a well-formed sequence that the input holds, or else a
// single byte. So a bad continuation byte, an overlong form, an encoded surrogate, a value
// past U+10FFFF or a sequence cut short by the end of the input each give one U+FFFD for the
// bytes before the fault; a stray continuation byte and the bytes C0, C1 and F5..FF give one
// U+FFFD each.
//
// Ownership: the decoder keeps a view; the bytes must outlive it. Threading: a decoder is
// used by one thread at a time.
class Utf8Decoder {
public:
    static constexpr char32_t replacementCharacter = U'\uFFFD';

    explicit Utf8Decoder(std::string_view text) : text(text) {}

    // Decodes the next code point into `codePoint` and returns true; returns false, leaving
    // `codePoint` alone, once the input is used up.
    bool next(char32_t& codePoint);

private:
    std::string_view text;
    std::size_t position = 0;
};

}  // namespace nuv::talmo::opengl::text
