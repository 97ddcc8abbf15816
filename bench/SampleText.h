#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The characters and the paragraphs the text benchmarks draw.
namespace quillbeck::bench {

// Columns of a sample line: an ASCII character takes one, a Hangul syllable two (D2Coding
// is monospaced with full-width Hangul, 12 and 24 px at 24 px per em). 100 columns are
// 1,200 px, which leaves a margin in a 1,280 px window.
constexpr std::size_t sampleColumns = 100;

// The 2,350 Hangul syllables of KS X 1001 (EUC-KR rows 0xB0 to 0xC8, cells 0xA1 to 0xFE),
// in code order; decoded with iconv on first use.
const std::vector<char16_t>& hangulSyllables();

// U+0020 to U+007E.
std::vector<char16_t> printableAscii();

// Words of lower-case ASCII letters and of common Hangul syllables, chosen by a seeded
// generator so that every run draws the same text, separated by single spaces and broken
// into lines of at most `columns` columns. `glyphs` characters in all, spaces included,
// line breaks not.
std::vector<std::u16string> sampleLines(std::size_t glyphs, std::size_t columns);

// The lines joined with line feeds.
std::u16string joinLines(const std::vector<std::u16string>& lines);

// UTF-16 without surrogates (all sample text lies in the Basic Multilingual Plane) to UTF-8.
std::string toUtf8(const std::u16string& text);
std::vector<std::string> toUtf8(const std::vector<std::u16string>& texts);

}  // namespace quillbeck::bench
