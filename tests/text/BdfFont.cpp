/*
 * Writes a small BDF bitmap font to a file in the temporary directory and deletes that file when
 * the object is destroyed. The constructor first finds the widest and tallest glyph for the font's
 * bounding box. It then writes the header and properties, and for each glyph its metrics and one
 * hex line per bitmap row. Pixel levels come from a fixed formula, so the expected bitmap follows
 * from the code point and the pixel position alone.
 */
#include "tests/text/BdfFont.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace quillbeck::test {

namespace {

constexpr unsigned descent = 2;  // pixels below the baseline

// Gives a level in 0 .. 2^bitsPerPixel - 1. For example, 'A' (65) at x 0, y 0 is 65 % 2 = 1 at 1
// bit and 65 % 4 = 1 at 2 bits.
unsigned level(char32_t code, unsigned x, unsigned y, unsigned bitsPerPixel) {
    return (x * 7 + y * 3 + static_cast<unsigned>(code)) % (1u << bitsPerPixel);
}

// One bitmap row in hex: pixels packed from the most significant bit, the row padded with
// zero bits to whole bytes.
std::string hexRow(char32_t code, unsigned y, unsigned width, unsigned bitsPerPixel) {
    std::vector<unsigned> bytes((width * bitsPerPixel + 7) / 8, 0);
    for (unsigned x = 0; x < width; ++x) {
        const unsigned bit = x * bitsPerPixel;
        // The depths used (1, 2, 4, 8) divide 8, so a pixel never straddles a byte. At 2 bits,
        // pixel 1 starts at bit 2 and shifts by 8 - 2 - 2 = 4. At 1 bit and width 9, pixel 8 lands
        // in byte 1, shifted by 7.
        bytes[bit / 8] |= level(code, x, y, bitsPerPixel) << (8 - bitsPerPixel - bit % 8);
    }
    std::ostringstream row;
    for (unsigned byte : bytes) row << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << byte;
    return row.str();
}

}  // namespace

BdfFont::BdfFont(const std::string& name, unsigned bitsPerPixel, const std::vector<Glyph>& glyphs,
                 const std::string& registry, const std::string& encoding)
    : file(std::filesystem::temp_directory_path() /
           ("quillbeck-" + name + "-" + std::to_string(::getpid()) + ".bdf")) {
    // With no glyphs both stay 0, giving a bounding box of 0 by 0.
    unsigned widest = 0;
    unsigned tallest = 0;
    for (const Glyph& glyph : glyphs) {
        widest = std::max(widest, glyph.width);
        tallest = std::max(tallest, glyph.height);
    }
    std::ofstream out(file);
    out << "STARTFONT 2.1\n"
        << "FONT -quillbeck-" << name << "-medium-r-normal--" << pixelSize << "-160-75-75-c-90-" << registry << "-"
        << encoding << "\n"
        << "SIZE " << pixelSize << " 75 75 " << bitsPerPixel << "\n"
        << "FONTBOUNDINGBOX " << widest << " " << tallest << " 0 -" << descent << "\n"
        << "STARTPROPERTIES 5\n"
        << "PIXEL_SIZE " << pixelSize << "\n"
        << "FONT_ASCENT " << pixelSize - descent << "\n"
        << "FONT_DESCENT " << descent << "\n"
        << "CHARSET_REGISTRY \"" << registry << "\"\n"
        << "CHARSET_ENCODING \"" << encoding << "\"\n"
        << "ENDPROPERTIES\n"
        << "CHARS " << glyphs.size() << "\n";
    for (const Glyph& glyph : glyphs) {
        out << "STARTCHAR c" << static_cast<unsigned>(glyph.code) << "\n"
            << "ENCODING " << static_cast<unsigned>(glyph.code) << "\n"
            << "SWIDTH 500 0\n"
            << "DWIDTH " << glyph.width + 1 << " 0\n"
            << "BBX " << glyph.width << " " << glyph.height << " 0 -" << descent << "\n"
            << "BITMAP\n";
        for (unsigned y = 0; y < glyph.height; ++y) out << hexRow(glyph.code, y, glyph.width, bitsPerPixel) << "\n";
        out << "ENDCHAR\n";
    }
    out << "ENDFONT\n";
    // The stream state is checked once at the end, so a file that could not be opened and a failed
    // write both throw here.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

BdfFont::~BdfFont() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove(file, ignored);
}

}  // namespace quillbeck::test
