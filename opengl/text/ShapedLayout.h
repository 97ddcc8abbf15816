#pragma once

#include "opengl/text/LineBreaks.h"
#include "opengl/text/PositionedGlyph.h"
#include "opengl/text/ShapedGlyph.h"
#include "opengl/text/Shaper.h"
#include "opengl/text/TextBox.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace nuv::talmo::opengl::text {

// Lays code points out into lines of positioned glyphs, horizontally; the caller stacks
// the lines. Line feed ends a paragraph. Each paragraph is broken at Unicode line-break
// opportunities (LineBreaks) to fit the box, lines filled greedily, and each line aligned
// in the box.
//
// Shaped, a paragraph is itemised into runs by direction (the Unicode bidirectional
// algorithm, FriBidi), script and face, each run shaped with HarfBuzz, and each line's runs
// put in visual order. A run takes the first face (main, then fallbacks) that has all its
// characters, and where none has, each character the first face that has it. Unshaped,
// every code point is one glyph with its hinted whole-pixel advance, left to right, as
// plain text is laid out. Shaped, a character that asks for emoji or text presentation
// (EmojiPresentation) takes the first face that draws it that way, if any.
//
// Scratch storage is kept between calls: in steady state a call allocates nothing.
class ShapedLayout {
public:
    // `faces`: the main face first, then the fallbacks, all open while the layout is used.
    // Returns false when the main face cannot be set to `pixelSize` (nothing laid out).
    bool layOut(std::u32string_view text, const std::vector<FT_Face>& faces, unsigned pixelSize, bool shaping,
                const TextBox& box);

    // Text too long to lay out whole is laid out a part at a time: begin(), then addLines()
    // with the parts in order, taking glyphs() and lines() and calling clearLines() after
    // each. `alignWidth` (26.6) is the width lines are aligned in without a box's maxWidth;
    // -1 leaves lines unaligned (only layOut() can align them in the widest line). Returns
    // false as layOut() does.
    bool begin(const std::vector<FT_Face>& faces, unsigned pixelSize, bool shaping, const TextBox& box,
               std::int32_t alignWidth);
    // Lays out the lines of `codes`, the next code points of a paragraph (without line
    // feeds): `continues` when the paragraph began in an earlier call, `ends` when it ends
    // with `codes`. Without `ends` the last line is left out, since it may go on past
    // `codes`; returns how many code points the lines laid out take (0: no line ended, call
    // again with more), or `failed` when a face could not be shaped at the size.
    std::size_t addLines(std::u32string_view codes, bool continues, bool ends);
    void clearLines();
    // The widest line since begin(), 26.6.
    std::int32_t widestLine() const { return widest; }
    static constexpr std::size_t failed = static_cast<std::size_t>(-1);
    // Gives back scratch storage far larger than a text of `length` code points needs.
    void trim(std::size_t length);

    const std::vector<PositionedGlyph>& glyphs() const { return placed; }
    const std::vector<LaidLine>& lines() const { return laidLines; }
    // The width lines were aligned in, 26.6.
    std::int32_t boxWidth() const { return alignWidth; }

    // Drops what was made for `face`; call before it is closed.
    void forget(FT_Face face) { shaper.forget(face); }
    void forgetAll() { shaper.forgetAll(); }

private:
    // Code points [start, end) of the paragraph shaped as one piece of one face and level.
    struct Run {
        std::size_t start;
        std::size_t end;
        std::uint32_t face;
        std::uint32_t script;
        signed char level;
    };
    // A piece between two break opportunities: [start, end), its advance and that of the
    // spaces at its end.
    struct Piece {
        std::size_t start;
        std::size_t end;
        std::int32_t width;
        std::int32_t trailing;
        bool forced;  // a mandatory break follows
    };

    // What begin() was given.
    struct Settings {
        const std::vector<FT_Face>* faces = nullptr;
        unsigned pixelSize = 0;
        bool shaping = false;
        TextBox box;
        std::int32_t maxWidth = 0;  // 26.6, 0 for none
    };

    std::size_t layOutParagraph(std::u32string_view paragraph, const std::vector<FT_Face>& faces,
                                unsigned pixelSize, bool shaping, std::int32_t maxWidth, bool continues, bool ends);
    void findLevels(std::u32string_view paragraph, bool shaping, bool continues);
    void findScripts(std::u32string_view paragraph, bool shaping);
    void chooseFaces(std::u32string_view paragraph, const std::vector<FT_Face>& faces, bool shaping);
    void choosePresentations(std::u32string_view paragraph, const std::vector<FT_Face>& faces);
    void findRuns(std::size_t length);
    bool shapeRuns(std::u32string_view paragraph, const std::vector<FT_Face>& faces, unsigned pixelSize,
                   bool shaping);
    void groupClusters(std::size_t length);
    void findPieces(std::u32string_view paragraph);
    std::size_t fillLines(std::u32string_view paragraph, std::int32_t maxWidth, bool shaping, bool ends);
    void placeLine(std::u32string_view paragraph, std::size_t start, std::size_t end, bool shaping);
    void align();
    void alignLines(std::size_t firstLine);

    Shaper shaper;
    std::vector<std::uint32_t> bidiTypes;
    std::vector<std::uint32_t> bracketTypes;
    std::vector<signed char> levels;
    std::vector<signed char> lineLevels;
    std::vector<int> visualMap;
    std::uint32_t baseDirection = 0;
    std::vector<std::uint32_t> scripts;
    std::vector<std::uint32_t> charFaces;
    std::vector<Run> runs;
    std::vector<ShapedGlyph> shaped;
    // Per code point: the first of its cluster's glyphs in `shaped` and how many (0 for a
    // code point inside another's cluster).
    std::vector<std::uint32_t> clusterFirst;
    std::vector<std::uint32_t> clusterCount;
    LineBreaks breaks;
    std::vector<Piece> pieces;
    std::vector<std::int32_t> unalignedX;  // 26.6 per placed glyph, before alignment
    std::vector<PositionedGlyph> placed;
    std::vector<LaidLine> laidLines;
    std::int32_t alignWidth = 0;
    std::int32_t widest = 0;
    Settings current;
};

}  // namespace nuv::talmo::opengl::text
