#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace quillbeck::fuzz {

// Random strings weighted to the characters text engines get wrong: regional indicators in
// odd and even runs, emoji with modifiers, ZWJ and tag sequences, variation selectors, marks
// at the start, bidirectional controls and isolates, Arabic with digits, Hangul jamo,
// noncharacters (U+FFFF), line and paragraph separators, and now and then 10,000 characters
// without a break opportunity. String `index` of a seed is always the same string, so one
// found failing can be made again alone.
class UnicodeStrings {
public:
    struct Sample {
        std::u32string codes;  // may hold surrogates and values past U+10FFFF
        std::string utf8;      // the codes as UTF-8, now and then with malformed bytes
        std::u16string utf16;  // the codes as UTF-16, now and then with lone surrogates
    };

    explicit UnicodeStrings(std::uint64_t seed) : seed(seed) {}

    Sample make(std::uint64_t index) const;

private:
    std::uint64_t seed;
};

// The code points of `codes` as U+XXXX, space-separated, for a report.
std::string describe(const std::u32string& codes);

}  // namespace quillbeck::fuzz
