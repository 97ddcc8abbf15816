/*
 * Builds test strings from a seed and an index: make seeds its own mt19937_64 from the pair, so
 * any string can be rebuilt alone, and appends weighted random pieces of hard Unicode to a code
 * point string. It then encodes each code point to UTF-8 and UTF-16, now and then slipping
 * malformed units into either, adds values that only some forms carry, and sometimes repeats both
 * encodings past 70,000 bytes. describe prints a code point string for failure reports. All draws
 * come from one generator in a fixed order, so changing any draw changes every later part of that
 * sample.
 */
#include "tests/fuzz/UnicodeStrings.h"

#include <array>
#include <cstdio>
#include <initializer_list>

namespace quillbeck::fuzz {

namespace {

using Random = std::mt19937_64;

// Uniform over low..high, both ends included.
char32_t pick(Random& random, char32_t low, char32_t high) {
    return std::uniform_int_distribution<char32_t>(low, high)(random);
}

template <typename T>
T oneOf(Random& random, std::initializer_list<T> items) {
    const auto at = std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random);
    return *(items.begin() + static_cast<std::ptrdiff_t>(at));
}

// Inclusive too: count(random, 0, 3) == 0 holds one time in four, the form of odds used
// throughout.
std::size_t count(Random& random, std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

void regionalIndicators(Random& random, std::u32string& out) {
    // Odd runs leave one indicator without a partner.
    for (std::size_t n = count(random, 1, 7); n > 0; --n) out += pick(random, 0x1F1E6, 0x1F1FF);
}

void emojiWithModifiers(Random& random, std::u32string& out) {
    const char32_t base = oneOf<char32_t>(random, {0x1F44D, 0x1F44B, 0x270B, 0x1F9D1, 0x1F600, U'a', 0x1F3FB});
    out += base;
    for (std::size_t n = count(random, 0, 2); n > 0; --n) out += pick(random, 0x1F3FB, 0x1F3FF);
}

void zwjSequence(Random& random, std::u32string& out) {
    const std::size_t parts = count(random, 1, 5);
    for (std::size_t i = 0; i < parts; ++i) {
        out += oneOf<char32_t>(random, {0x1F468, 0x1F469, 0x1F467, 0x1F466, 0x2764, 0x1F525, 0x1F3F3, 0x26A7, U'x'});
        if (count(random, 0, 3) == 0) out += 0xFE0F;
        // Every part but the last is followed by a joiner; the last gets one a quarter of the
        // time.
        if (i + 1 < parts || count(random, 0, 3) == 0) out += 0x200D;  // sometimes a dangling joiner
    }
}

void tagSequence(Random& random, std::u32string& out) {
    if (count(random, 0, 4) != 0) out += 0x1F3F4;  // the black flag, or tags with no base
    for (std::size_t n = count(random, 0, 6); n > 0; --n) out += pick(random, 0xE0020, 0xE007E);
    // The base and the closing value each appear four times in five, with zero to six tag
    // characters between them.
    if (count(random, 0, 4) != 0) out += 0xE007F;
}

void variationSelectors(Random& random, std::u32string& out) {
    if (count(random, 0, 2) != 0) out += oneOf<char32_t>(random, {0x2764, 0x263A, U'#', U'1', 0x1F600, U'a', 0x2640});
    // Two runs in three start with a base; the rest are one to three selectors with nothing before
    // them.
    for (std::size_t n = count(random, 1, 3); n > 0; --n) out += oneOf<char32_t>(random, {0xFE0E, 0xFE0F, 0xE0100});
}

void combiningMarks(Random& random, std::u32string& out) {
    for (std::size_t n = count(random, 1, 6); n > 0; --n) {
        // Every pick in the braced list is evaluated, left to right, before oneOf chooses, so each
        // pass consumes three range draws plus the choice whatever it returns; reordering entries
        // changes every later draw.
        out += oneOf<char32_t>(random, {pick(random, 0x0300, 0x036F), pick(random, 0x0591, 0x05C7),
                                        pick(random, 0x064B, 0x065F), 0x20E3, 0x0E31, 0x1AB0, 0x093F});
    }
}

void bidiControls(Random& random, std::u32string& out) {
    for (std::size_t n = count(random, 1, 6); n > 0; --n) {
        out += oneOf<char32_t>(random, {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x200E,
                                        0x200F, 0x061C, U'(', U')', U'[', 0x05D0, U'a'});
    }
}

void arabicWithDigits(Random& random, std::u32string& out) {
    for (std::size_t n = count(random, 1, 12); n > 0; --n) {
        out += oneOf<char32_t>(random, {pick(random, 0x0621, 0x064A), pick(random, 0x0660, 0x0669),
                                        pick(random, U'0', U'9'), pick(random, 0x06F0, 0x06F9), U' ', U'.',
                                        U',', 0x066B, 0x0640, U'%'});
    }
}

void hangul(Random& random, std::u32string& out) {
    for (std::size_t n = count(random, 1, 8); n > 0; --n) {
        out += oneOf<char32_t>(random, {pick(random, 0x1100, 0x1112), pick(random, 0x1161, 0x1175),
                                        pick(random, 0x11A8, 0x11C2), pick(random, 0xA960, 0xA97C),
                                        pick(random, 0xD7B0, 0xD7FB), pick(random, 0xAC00, 0xD7A3),
                                        pick(random, 0x3131, 0x318E)});
    }
}

void specials(Random& random, std::u32string& out) {
    out += oneOf<char32_t>(random, {0xFFFF, 0xFFFE, 0xFDD0, 0x10FFFF, 0, U'\n', U'\r', U'\t', U' ', 0x00A0,
                                    0x2028, 0x2029, 0x000B, 0x000C, 0x0085, 0x200B, 0x2060, 0xFEFF, 0xFFFD,
                                    0x00AD, 0xE000, 0xF0000, 0x0001, 0x007F, 0x3000});
}

void words(Random& random, std::u32string& out) {
    for (std::size_t n = count(random, 1, 5); n > 0; --n) {
        for (std::size_t k = count(random, 1, 8); k > 0; --k) out += pick(random, U'a', U'z');
        out += oneOf<char32_t>(random, {U' ', U' ', U'-', U'/', U'\n', 0x3002, U'.'});
    }
}

void anyCodePoint(Random& random, std::u32string& out) {
    out += count(random, 0, 3) == 0 ? pick(random, 0, 0x10FFFF) : pick(random, 0, 0x2FFFF);
}

// Characters with no break opportunity between them, in a few kinds.
void unbreakable(Random& random, std::u32string& out) {
    const std::size_t length = 10'000;
    switch (count(random, 0, 3)) {
    case 0:
        for (std::size_t i = 0; i < length; ++i) out += pick(random, U'a', U'z');
        break;
    case 1:  // word joiners between ideographs
        // Two code points per pass with i stepping by two: 5,000 ideographs, each followed by a
        // word joiner, 10,000 in all.
        for (std::size_t i = 0; i < length; i += 2) out += {pick(random, 0x4E00, 0x9FFF), 0x2060};
        break;
    case 2:  // digits and letters of Arabic
        for (std::size_t i = 0; i < length; ++i) out += pick(random, 0x0627, 0x064A);
        break;
    default:  // a base with endless marks
        out += U'e';
        // One base plus 9,999 marks makes 10,000 code points.
        for (std::size_t i = 1; i < length; ++i) out += pick(random, 0x0300, 0x036F);
        break;
    }
}

using Piece = void (*)(Random&, std::u32string&);

// Weights: the hard classes most, plain words and any code point for context.
constexpr std::array<std::pair<Piece, int>, 12> pieces{{
    {regionalIndicators, 12}, {emojiWithModifiers, 8}, {zwjSequence, 8}, {tagSequence, 6},
    {variationSelectors, 8}, {combiningMarks, 8}, {bidiControls, 8}, {arabicWithDigits, 8},
    {hangul, 8}, {specials, 10}, {words, 10}, {anyCodePoint, 8},
}};

void appendPiece(Random& random, std::u32string& out) {
    int total = 0;
    for (const auto& [piece, weight] : pieces) total += weight;
    // The weights sum to 102; a roll of 25 passes regionalIndicators (12, leaving 13) and
    // emojiWithModifiers (8, leaving 5), then picks zwjSequence. Each piece is chosen with odds of
    // its weight over 102.
    int roll = std::uniform_int_distribution<int>(0, total - 1)(random);
    for (const auto& [piece, weight] : pieces) {
        if (roll < weight) {
            piece(random, out);
            return;
        }
        roll -= weight;
    }
}

// Plain UTF-8 by value range; callers pass only scalar values. For U+00E9: 0xC0 | 3 gives 0xC3,
// then 0x80 | 0x29 gives 0xA9.
void appendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendUtf16(char32_t code, std::u16string& out) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        // For U+1F600, value 0xF600 splits into 0x3D and 0x200, giving D83D DE00.
        const char32_t value = (code - 0x10000) & 0xFFFFF;
        out += static_cast<char16_t>(0xD800 + (value >> 10));
        out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    }
}

// Malformed UTF-8: stray continuation bytes, cut sequences, overlong forms, encoded
// surrogates, values past U+10FFFF, bytes never used.
void appendBadUtf8(Random& random, std::string& out) {
    // Each kind is drawn with odds of one in seven.
    switch (count(random, 0, 6)) {
    case 0: out += '\x80'; break;
    case 1: out += "\xE2\x82"; break;
    case 2: out += "\xC0\xAF"; break;
    case 3: out += "\xED\xA0\x80"; break;
    case 4: out += "\xF4\x90\x80\x80"; break;
    case 5: out += "\xFF\xFE"; break;
    default: out += "\xF0\x9F\x87"; break;  // a cut regional indicator
    }
}

}  // namespace

UnicodeStrings::Sample UnicodeStrings::make(std::uint64_t index) const {
    // The generator depends only on seed and index, so a string can be rebuilt without the ones
    // before it, as the replay does.
    Random random(seed * 0x9E3779B97F4A7C15ull + index);
    Sample sample;
    std::u32string& codes = sample.codes;
    // A few in a thousand are long: 10,000 characters with no break opportunity.
    if (count(random, 0, 999) < 3) {
        if (count(random, 0, 1) == 0) words(random, codes);
        unbreakable(random, codes);
    }
    // One string in four gets zero to two more pieces, so empty strings occur; the rest get one to
    // fourteen.
    const std::size_t length = count(random, 0, 3) == 0 ? count(random, 0, 2) : count(random, 1, 14);
    for (std::size_t i = 0; i < length; ++i) appendPiece(random, codes);
    // Lone surrogates (high, low, reversed pair) only reach the UTF-16 form; the code point
    // form keeps them too, as the shaped layout may be handed anything.
    const bool badUtf16 = count(random, 0, 7) == 0;
    const bool badUtf8 = count(random, 0, 7) == 0;
    for (const char32_t code : codes) {
        // Before the additions below, codes holds nothing above U+10FFFF, so the only non-scalars
        // here are surrogates from anyCodePoint; they enter UTF-16 as lone units and are left out
        // of UTF-8.
        const bool scalar = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (scalar) {
            appendUtf8(code, sample.utf8);
            appendUtf16(code, sample.utf16);
        } else {
            sample.utf16 += static_cast<char16_t>(code & 0xFFFF);
        }
        if (badUtf16 && count(random, 0, 5) == 0) {
            sample.utf16 += oneOf<char16_t>(random, {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD83C});
        }
        if (badUtf8 && count(random, 0, 5) == 0) appendBadUtf8(random, sample.utf8);
    }
    if (badUtf16 && count(random, 0, 1) == 0) {
        sample.utf16 += {0xDC00, 0xD800};  // a pair in the wrong order
        // codes gets the same reversed pair; UTF-8 does not.
        codes += {0xDC00, 0xD800};
    }
    // Appended after encoding, so this value exists only in codes; it happens in one string in
    // sixteen.
    if (count(random, 0, 15) == 0) codes += pick(random, 0x110000, 0xFFFFFFFF);  // not a code point at all
    // A few in a thousand are longer than text layouts keep (64 KiB): laid out in parts.
    if (count(random, 0, 999) < 2 && !sample.utf8.empty()) {
        const std::string utf8 = sample.utf8;
        const std::u16string utf16 = sample.utf16;
        // Appends the original each pass until UTF-8 exceeds 70,000 bytes: 1,000 bytes become 71
        // copies, 71,000 bytes, with UTF-16 repeated as often. The empty check keeps this loop
        // finite; codes are not repeated.
        while (sample.utf8.size() <= 70'000) {
            sample.utf8 += utf8;
            sample.utf16 += utf16;
        }
    }
    return sample;
}

std::string describe(const std::u32string& codes) {
    std::string text;
    char buffer[16];
    for (const char32_t code : codes) {
        // %04X pads to four hex digits and prints longer values in full: {0x41, 0x1F600} gives
        // "U+0041 U+1F600", and empty codes give an empty string.
        std::snprintf(buffer, sizeof buffer, "%sU+%04X", text.empty() ? "" : " ", static_cast<unsigned>(code));
        text += buffer;
    }
    return text;
}

}  // namespace quillbeck::fuzz
