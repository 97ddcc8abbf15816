#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillbeck::test {

// A bitmap font in BDF, FreeType's plain-text bitmap format, written to a temporary file
// for the life of the object. Pixels take every level of the bit depth in a fixed pattern
// that differs between neighbouring pixels, rows and glyphs, so a misplaced or dropped
// pixel changes what is read back.
class BdfFont {
public:
    static constexpr unsigned pixelSize = 16;  // the font's only strike, pixels per em

    struct Glyph {
        char32_t code;
        unsigned width;   // pixels
        unsigned height;  // pixels
    };

    // `registry` and `encoding` are the font's CHARSET_REGISTRY and CHARSET_ENCODING; FreeType
    // gives "ISO10646" "1" a Unicode character map and, for example, "KOI8" "R" none.
    BdfFont(const std::string& name, unsigned bitsPerPixel, const std::vector<Glyph>& glyphs,
            const std::string& registry = "ISO10646", const std::string& encoding = "1");
    ~BdfFont();
    BdfFont(const BdfFont&) = delete;
    BdfFont& operator=(const BdfFont&) = delete;

    const std::filesystem::path& path() const { return file; }

private:
    std::filesystem::path file;
};

}  // namespace quillbeck::test
