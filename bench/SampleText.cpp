/*
 * Builds the sample text the text benchmarks draw, the same on every run. The Hangul syllables
 * come from converting every two-byte code of the EUC-KR Hangul rows to UTF-16LE with iconv,
 * checked and cached in a function-local static on first use. sampleLines draws words of ASCII
 * letters or of those syllables from a fixed-seed generator and wraps them by display columns.
 * joinLines and toUtf8 turn the lines into the single string or UTF-8 forms that the drawing code
 * takes.
 */
#include "bench/SampleText.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>

namespace quillbeck::bench {

namespace {

constexpr unsigned char eucKrFirstRow = 0xB0;
constexpr unsigned char eucKrLastRow = 0xC8;
constexpr unsigned char eucKrFirstCell = 0xA1;
constexpr unsigned char eucKrLastCell = 0xFE;
// 25 rows (0xB0 to 0xC8) times 94 cells (0xA1 to 0xFE) gives 2,350 codes.
constexpr std::size_t ksX1001SyllableCount = 2350;
constexpr char16_t firstSyllable = 0xAC00;
constexpr char16_t lastSyllable = 0xD7A3;

std::vector<char16_t> decodeKsX1001Syllables() {
    std::string eucKr;
    for (unsigned row = eucKrFirstRow; row <= eucKrLastRow; ++row) {
        for (unsigned cell = eucKrFirstCell; cell <= eucKrLastCell; ++cell) {
            eucKr += static_cast<char>(row);
            eucKr += static_cast<char>(cell);
        }
    }
    iconv_t converter = iconv_open("UTF-16LE", "EUC-KR");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot decode EUC-KR");
    // Each two-byte code becomes one two-byte UTF-16 unit, so twice the input size leaves the
    // output room to spare.
    std::string utf16(eucKr.size() * 2, '\0');
    char* in = eucKr.data();
    std::size_t inLeft = eucKr.size();
    char* out = utf16.data();
    std::size_t outLeft = utf16.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // iconv returns -1 on an invalid or incomplete sequence. Input left over means the conversion
    // stopped before the end.
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
        throw std::runtime_error("iconv failed on the EUC-KR Hangul rows");
    }
    // This drops the unused tail, so the buffer holds only the converted units.
    utf16.resize(utf16.size() - outLeft);

    std::vector<char16_t> syllables;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const auto low = static_cast<unsigned char>(utf16[i]);
        const auto high = static_cast<unsigned char>(utf16[i + 1]);
        // Little-endian, as requested from iconv: the low byte comes first in each pair.
        syllables.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    const bool allSyllables = std::all_of(syllables.begin(), syllables.end(), [](char16_t code) {
        return code >= firstSyllable && code <= lastSyllable;
    });
    // A converter that maps these rows differently fails here instead of quietly yielding other
    // characters.
    if (syllables.size() != ksX1001SyllableCount || !allSyllables) {
        throw std::runtime_error("EUC-KR rows 0xB0 to 0xC8 did not decode to 2,350 Hangul syllables");
    }
    return syllables;
}

// This matches the column widths of sampleColumns: ASCII takes one column and everything else,
// here Hangul, takes two.
std::size_t columnsOf(char16_t code) { return code < 0x80 ? 1 : 2; }

// minstd_rand and plain modulo: the same sequence with every standard library.
std::u16string randomWord(std::minstd_rand& random, const std::vector<char16_t>& syllables) {
    std::u16string word;
    if (random() % 2 == 0) {
        // random() % 7 lies in 0 to 6, so ASCII words have 3 to 9 letters; Hangul words below have
        // 2 to 4 syllables.
        const std::size_t letters = 3 + random() % 7;
        for (std::size_t i = 0; i < letters; ++i) word += static_cast<char16_t>(u'a' + random() % 26);
    } else {
        const std::size_t count = 2 + random() % 3;
        for (std::size_t i = 0; i < count; ++i) word += syllables[random() % syllables.size()];
    }
    return word;
}

}  // namespace

const std::vector<char16_t>& hangulSyllables() {
    static const std::vector<char16_t> syllables = decodeKsX1001Syllables();
    return syllables;
}

std::vector<char16_t> printableAscii() {
    std::vector<char16_t> codes;
    for (char16_t code = 0x20; code <= 0x7E; ++code) codes.push_back(code);
    return codes;
}

std::vector<std::u16string> sampleLines(std::size_t glyphs, std::size_t columns) {
    // The generator is seeded afresh on each call, so equal arguments always give equal lines.
    std::minstd_rand random(1);
    // Starting with one empty line keeps lines.back() valid from the first word on.
    std::vector<std::u16string> lines(1);
    std::size_t lineColumns = 0;
    std::size_t count = 0;
    while (count < glyphs) {
        const std::u16string word = randomWord(random, hangulSyllables());
        std::size_t wordColumns = 0;
        for (char16_t code : word) wordColumns += columnsOf(code);
        // Wraps when the space plus the word would pass the limit. Example: 95 columns used and a
        // 3-syllable word (6 columns) gives 95 + 1 + 6 = 102 > 100, so a new line starts. An empty
        // line takes any word, even one wider than columns.
        if (!lines.back().empty() && lineColumns + 1 + wordColumns > columns) {
            lines.emplace_back();
            lineColumns = 0;
        }
        // The text never ends in a space: the last character is a letter.
        if (!lines.back().empty() && count + 1 < glyphs) {
            lines.back() += u' ';
            ++lineColumns;
            ++count;
        }
        // The word is cut short when the budget runs out, so the result holds exactly `glyphs`
        // characters.
        for (std::size_t i = 0; i < word.size() && count < glyphs; ++i, ++count) {
            lines.back() += word[i];
            lineColumns += columnsOf(word[i]);
        }
    }
    return lines;
}

std::u16string joinLines(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (const std::u16string& line : lines) {
        // Line feeds go only between lines, so there is none at the end.
        if (!text.empty()) text += u'\n';
        text += line;
    }
    return text;
}

std::string toUtf8(const std::u16string& text) {
    std::string utf8;
    for (char16_t code : text) {
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            // Three-byte form for U+0800 and above, for example U+AC00 becomes EA B0 80.
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

std::vector<std::string> toUtf8(const std::vector<std::u16string>& texts) {
    std::vector<std::string> utf8;
    for (const std::u16string& text : texts) utf8.push_back(toUtf8(text));
    return utf8;
}

}  // namespace quillbeck::bench
