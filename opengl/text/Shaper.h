#pragma once

#include "opengl/text/ShapedGlyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct hb_buffer_t;
struct hb_font_t;

namespace nuv::talmo::opengl::text {

// Shapes runs of code points with HarfBuzz, which reads the faces through FreeType, with
// each font's default features (kerning, ligatures, mark positioning, Arabic joining).
// Positions are unhinted, so that they add up to the string's true width.
//
// Each face is shaped at its own FT_Size, made active only while shaping and the previous
// one put back after, so the size the caller set on the face for rasterising stays as it
// was. A face with only bitmap strikes is shaped at its nearest strike and the positions
// scaled to the size asked for.
//
// Threading: one thread at a time, and not beside other use of the same faces.
class Shaper {
public:
    Shaper();
    ~Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    // Appends the glyphs of code points [start, end) of `paragraph` to `out`, shaped with
    // `face` (numbered `faceNumber` in the glyphs) at `pixelSize`, as one run of `script`
    // (an ISO 15924 tag as HarfBuzz numbers it) in the given direction. The rest of the
    // paragraph is context, for joining across the run's ends. Returns false, appending
    // nothing, when the face cannot be set to any size near `pixelSize`.
    bool shape(std::u32string_view paragraph, std::size_t start, std::size_t end, FT_Face face,
               std::uint32_t faceNumber, unsigned pixelSize, std::uint32_t script, bool rightToLeft,
               std::vector<ShapedGlyph>& out);
    // Appends one glyph per code point of [start, end): the first face's glyph that has
    // it, its hinted advance in whole pixels, no kerning. Drawn as unshaped text lays it out.
    bool map(std::u32string_view paragraph, std::size_t start, std::size_t end, FT_Face face,
             std::uint32_t faceNumber, unsigned pixelSize, std::vector<ShapedGlyph>& out);
    // Drops every font made for `face`; call before the face is closed.
    void forget(FT_Face face);
    void forgetAll();

private:
    // A face at one size: its own FT_Size and the HarfBuzz font over it.
    struct SizedFont {
        FT_Size size = nullptr;
        hb_font_t* font = nullptr;
        double scale = 1.0;  // from the size FreeType gives to the size asked for
        // Hinted advances of map(), in 26.6, by glyph index: FreeType hints a glyph to
        // find its advance, which costs far more than the look-up.
        std::unordered_map<FT_UInt, std::int32_t> mappedAdvances;
    };

    SizedFont* fontFor(FT_Face face, unsigned pixelSize);
    static void release(SizedFont& font);

    hb_buffer_t* buffer;
    std::map<std::pair<FT_Face, unsigned>, SizedFont> fonts;
};

}  // namespace nuv::talmo::opengl::text
