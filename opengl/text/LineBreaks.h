#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct UBreakIterator;

namespace nuv::talmo::opengl::text {

// Where a paragraph may or must break into lines, by the Unicode line-breaking algorithm as
// ICU's line BreakIterator implements it. Every code point is accepted: a regional-indicator
// pair (a flag) stays one unbreakable piece, an emoji ZWJ sequence or a character with its
// marks stays whole, and code points that are not Unicode scalar values (surrogates, values
// past U+10FFFF) are taken as U+FFFD. Cost is linear in the paragraph: one UTF-16 copy of
// it and one byte per code point, kept between calls like other scratch storage.
//
// Threading: one thread at a time per object.
class LineBreaks {
public:
    enum Kind : char { none = 0, allowed = 1, mandatory = 2 };

    LineBreaks();
    ~LineBreaks();
    LineBreaks(const LineBreaks&) = delete;
    LineBreaks& operator=(const LineBreaks&) = delete;

    // Finds the breaks of `paragraph`: after() then tells, per code point, whether a line may
    // or must break after it. Without ICU's line rules (its data missing) every code point
    // is `none`, so lines then break only at line feeds.
    void find(std::u32string_view paragraph);
    Kind after(std::size_t index) const { return static_cast<Kind>(kinds[index]); }

    // Gives back storage a far longer paragraph left behind.
    void trim(std::size_t length);

private:
    UBreakIterator* iterator = nullptr;
    std::vector<char16_t> units;  // the paragraph in UTF-16
    std::vector<char> kinds;      // per code point
};

}  // namespace nuv::talmo::opengl::text
