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

    bool layOutParagraph(std::u32string_view paragraph, const std::vector<FT_Face>& faces, unsigned pixelSize,
                         bool shaping, std::int32_t maxWidth);
    void findLevels(std::u32string_view paragraph, bool shaping);
    void findScripts(std::u32string_view paragraph, bool shaping);
    void chooseFaces(std::u32string_view paragraph, const std::vector<FT_Face>& faces, bool shaping);
    void choosePresentations(std::u32string_view paragraph, const std::vector<FT_Face>& faces);
    void findRuns(std::size_t length);
    bool shapeRuns(std::u32string_view paragraph, const std::vector<FT_Face>& faces, unsigned pixelSize,
                   bool shaping);
    void groupClusters(std::size_t length);
    void findPieces(std::u32string_view paragraph);
    void fillLines(std::u32string_view paragraph, std::int32_t maxWidth, bool shaping);
    void placeLine(std::u32string_view paragraph, std::size_t start, std::size_t end, bool shaping);
    void align(const TextBox& box);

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
};

}  // namespace nuv::talmo::opengl::text
