#include "opengl/text/ShapedLayout.h"

#include "opengl/text/EmojiPresentation.h"
#include "opengl/text/Fixed26_6.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>

namespace nuv::talmo::opengl::text {

namespace {

bool isSpace(char32_t code) {
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), code) ==
           HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR;
}

// Marks, format characters and variation selectors go with the character before them:
// a face may draw them without listing them in its character map.
bool joinsPrevious(char32_t code) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), code)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        return true;
    default:
        return (code >= 0xFE00 && code <= 0xFE0F) || (code >= 0xE0100 && code <= 0xE01EF);
    }
}

bool hasChar(FT_Face face, char32_t code) {
    return FT_Get_Char_Index(face, code) != 0;
}

// Characters whose script is that of their neighbours.
bool sharesScript(hb_script_t script) {
    return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

}  // namespace

bool ShapedLayout::layOut(std::u32string_view text, const std::vector<FT_Face>& faces, unsigned pixelSize,
                          bool shaping, const TextBox& box) {
    clearLines();
    alignWidth = 0;
    if (!begin(faces, pixelSize, shaping, box, -1)) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(U'\n', start), text.size());
        if (addLines(text.substr(start, end - start), false, true) == failed) {
            clearLines();
            return false;
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    align();
    trim(text.size());
    return true;
}

bool ShapedLayout::begin(const std::vector<FT_Face>& faces, unsigned pixelSize, bool shaping, const TextBox& box,
                         std::int32_t alignIn) {
    clearLines();
    if (faces.empty() || faces.front() == nullptr) return false;
    current = {&faces, pixelSize, shaping, box,
               box.maxWidth > 0.0f ? static_cast<std::int32_t>(std::floor(box.maxWidth * 64.0f)) : 0};
    alignWidth = current.maxWidth > 0 ? current.maxWidth : alignIn;
    widest = 0;
    return true;
}

std::size_t ShapedLayout::addLines(std::u32string_view codes, bool continues, bool ends) {
    const std::size_t firstLine = laidLines.size();
    const std::size_t taken = layOutParagraph(codes, *current.faces, current.pixelSize, current.shaping,
                                              current.maxWidth, continues, ends);
    if (taken == failed) return failed;
    for (std::size_t l = firstLine; l < laidLines.size(); ++l) widest = std::max(widest, laidLines[l].right);
    // Known beforehand (a box, or the caller's measure): the lines can be aligned now.
    if (alignWidth >= 0) alignLines(firstLine);
    return taken;
}

void ShapedLayout::clearLines() {
    placed.clear();
    unalignedX.clear();
    laidLines.clear();
}

std::size_t ShapedLayout::layOutParagraph(std::u32string_view paragraph, const std::vector<FT_Face>& faces,
                                          unsigned pixelSize, bool shaping, std::int32_t maxWidth, bool continues,
                                          bool ends) {
    shaped.clear();
    runs.clear();
    if (paragraph.empty()) {
        if (ends) laidLines.push_back({static_cast<std::uint32_t>(placed.size()), 0, 0, 0});
        return 0;
    }
    findLevels(paragraph, shaping, continues);
    findScripts(paragraph, shaping);
    chooseFaces(paragraph, faces, shaping);
    findRuns(paragraph.size());
    if (!shapeRuns(paragraph, faces, pixelSize, shaping)) return failed;
    groupClusters(paragraph.size());
    findPieces(paragraph);
    return fillLines(paragraph, maxWidth, shaping, ends);
}

void ShapedLayout::findLevels(std::u32string_view paragraph, bool shaping, bool continues) {
    const std::size_t length = paragraph.size();
    levels.assign(length, 0);
    if (!shaping) {
        baseDirection = FRIBIDI_PAR_LTR;
        return;
    }
    bidiTypes.resize(length);
    bracketTypes.resize(length);
    const auto* codes = reinterpret_cast<const FriBidiChar*>(paragraph.data());
    const auto count = static_cast<FriBidiStrIndex>(length);
    fribidi_get_bidi_types(codes, count, bidiTypes.data());
    fribidi_get_bracket_types(codes, count, bidiTypes.data(), bracketTypes.data());
    // A paragraph laid out in parts keeps the direction its first part found.
    FriBidiParType base = continues ? baseDirection : FRIBIDI_PAR_ON;
    // FriBidi fails only when it cannot allocate; the text then stays left to right.
    if (fribidi_get_par_embedding_levels_ex(bidiTypes.data(), bracketTypes.data(), count, &base,
                                            reinterpret_cast<FriBidiLevel*>(levels.data())) == 0) {
        levels.assign(length, 0);
        baseDirection = FRIBIDI_PAR_LTR;
        return;
    }
    baseDirection = base;
}

void ShapedLayout::findScripts(std::u32string_view paragraph, bool shaping) {
    scripts.assign(paragraph.size(), HB_SCRIPT_COMMON);
    if (!shaping) return;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    hb_script_t last = HB_SCRIPT_UNKNOWN;
    std::size_t leading = 0;  // characters before the first with a script of its own
    for (std::size_t i = 0; i < paragraph.size(); ++i) {
        const hb_script_t script = hb_unicode_script(unicode, paragraph[i]);
        if (!sharesScript(script)) {
            if (last == HB_SCRIPT_UNKNOWN) leading = i;
            last = script;
        }
        scripts[i] = sharesScript(script) ? last : script;
    }
    if (last == HB_SCRIPT_UNKNOWN) {
        std::fill(scripts.begin(), scripts.end(), HB_SCRIPT_COMMON);
        return;
    }
    std::fill(scripts.begin(), scripts.begin() + static_cast<std::ptrdiff_t>(leading), scripts[leading]);
}

// Shaped, first by level and script: the face that has every character of such a run draws
// all of it, so that its glyphs join and kern; where none has, each character by itself, as
// unshaped text always does.
void ShapedLayout::chooseFaces(std::u32string_view paragraph, const std::vector<FT_Face>& faces, bool shaping) {
    charFaces.assign(paragraph.size(), 0);
    std::size_t start = 0;
    while (start < paragraph.size()) {
        std::size_t end = start + 1;
        while (end < paragraph.size() && levels[end] == levels[start] && scripts[end] == scripts[start]) ++end;
        const auto servesAll = [&](FT_Face face) {
            for (std::size_t i = start; i < end; ++i) {
                if (!hasChar(face, paragraph[i]) && !joinsPrevious(paragraph[i])) return false;
            }
            return true;
        };
        const auto whole = shaping ? std::find_if(faces.begin(), faces.end(), servesAll) : faces.end();
        for (std::size_t i = start; i < end; ++i) {
            if (whole != faces.end()) {
                charFaces[i] = static_cast<std::uint32_t>(whole - faces.begin());
                continue;
            }
            const auto own = std::find_if(faces.begin(), faces.end(),
                                          [&](FT_Face face) { return hasChar(face, paragraph[i]); });
            const bool follows = shaping && i > start && (own == faces.end() || joinsPrevious(paragraph[i]));
            charFaces[i] = follows ? charFaces[i - 1]
                                   : own == faces.end() ? 0 : static_cast<std::uint32_t>(own - faces.begin());
        }
        start = end;
    }
    if (shaping) choosePresentations(paragraph, faces);
}

// Emoji share the script of their neighbours, so the face of a whole run would draw them
// as text; a character that asks for a presentation takes the first face that draws it
// that way instead, when one has it. What joins it (its selector, a zero width joiner,
// marks) goes with it, so that an emoji sequence stays one run.
void ShapedLayout::choosePresentations(std::u32string_view paragraph, const std::vector<FT_Face>& faces) {
    for (std::size_t i = 0; i < paragraph.size(); ++i) {
        const Presentation wanted = presentationAt(paragraph, i);
        if (wanted == Presentation::any) continue;
        const bool colour = wanted == Presentation::emoji;
        const auto face = std::find_if(faces.begin(), faces.end(), [&](FT_Face candidate) {
            return drawsInColour(candidate) == colour && hasChar(candidate, paragraph[i]);
        });
        if (face == faces.end()) continue;
        charFaces[i] = static_cast<std::uint32_t>(face - faces.begin());
        for (; i + 1 < paragraph.size() && joinsPrevious(paragraph[i + 1]); ++i) charFaces[i + 1] = charFaces[i];
    }
}

void ShapedLayout::findRuns(std::size_t length) {
    std::size_t start = 0;
    for (std::size_t i = 1; i <= length; ++i) {
        if (i < length && levels[i] == levels[start] && scripts[i] == scripts[start] &&
            charFaces[i] == charFaces[start]) {
            continue;
        }
        runs.push_back({start, i, charFaces[start], scripts[start], levels[start]});
        start = i;
    }
}

bool ShapedLayout::shapeRuns(std::u32string_view paragraph, const std::vector<FT_Face>& faces, unsigned pixelSize,
                             bool shaping) {
    for (const Run& run : runs) {
        const auto shapeWith = [&](std::uint32_t face) {
            return shaping ? shaper.shape(paragraph, run.start, run.end, faces[face], face, pixelSize, run.script,
                                          (run.level & 1) != 0, shaped)
                           : shaper.map(paragraph, run.start, run.end, faces[face], face, pixelSize, shaped);
        };
        // A fallback that cannot serve this size leaves its characters to the main face.
        if (!shapeWith(run.face) && (run.face == 0 || !shapeWith(0))) return false;
    }
    return true;
}

void ShapedLayout::groupClusters(std::size_t length) {
    clusterFirst.assign(length, 0);
    clusterCount.assign(length, 0);
    for (std::size_t g = 0; g < shaped.size(); ++g) {
        const std::uint32_t cluster = shaped[g].cluster;
        if (clusterCount[cluster] == 0) clusterFirst[cluster] = static_cast<std::uint32_t>(g);
        ++clusterCount[cluster];
    }
}

void ShapedLayout::findPieces(std::u32string_view paragraph) {
    const std::size_t length = paragraph.size();
    breaks.find(paragraph);
    pieces.clear();
    Piece piece{0, 0, 0, 0, false};
    for (std::size_t i = 0; i < length; ++i) {
        std::int32_t advance = 0;
        for (std::uint32_t g = 0; g < clusterCount[i]; ++g) advance += shaped[clusterFirst[i] + g].advance;
        piece.width += advance;
        piece.trailing = isSpace(paragraph[i]) ? piece.trailing + advance : 0;
        const bool last = i + 1 == length;
        const LineBreaks::Kind kind = breaks.after(i);
        if (kind != LineBreaks::none || last) {
            piece.end = i + 1;
            piece.forced = kind == LineBreaks::mandatory && !last;
            pieces.push_back(piece);
            piece = {i + 1, i + 1, 0, 0, false};
        }
    }
}

// Greedy: each line takes every further piece that still fits, spaces at its end left out.
// Without `ends`, the last line is left out: the text after `paragraph` may belong to it.
std::size_t ShapedLayout::fillLines(std::u32string_view paragraph, std::int32_t maxWidth, bool shaping, bool ends) {
    std::size_t lineStart = 0;
    std::int32_t width = 0;  // of the line's pieces, their last spaces included
    bool empty = true;
    for (const Piece& piece : pieces) {
        if (!empty && maxWidth > 0 && width + piece.width - piece.trailing > maxWidth) {
            placeLine(paragraph, lineStart, piece.start, shaping);
            lineStart = piece.start;
            width = 0;
        }
        width += piece.width;
        empty = false;
        if (piece.forced) {
            placeLine(paragraph, lineStart, piece.end, shaping);
            lineStart = piece.end;
            width = 0;
            empty = true;
        }
    }
    if (empty) return paragraph.size();
    if (!ends) return lineStart;
    placeLine(paragraph, lineStart, paragraph.size(), shaping);
    return paragraph.size();
}

void ShapedLayout::placeLine(std::u32string_view paragraph, std::size_t start, std::size_t end, bool shaping) {
    while (end > start && isSpace(paragraph[end - 1])) --end;
    const std::size_t length = end - start;
    visualMap.resize(length);
    std::iota(visualMap.begin(), visualMap.end(), 0);
    if (shaping && length > 0) {
        lineLevels.assign(levels.begin() + static_cast<std::ptrdiff_t>(start),
                          levels.begin() + static_cast<std::ptrdiff_t>(end));
        // Reordering fails only when FriBidi cannot allocate; the line then stays in logical order.
        if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, bidiTypes.data() + start, static_cast<FriBidiStrIndex>(length),
                                 0, baseDirection, reinterpret_cast<FriBidiLevel*>(lineLevels.data()), nullptr,
                                 visualMap.data()) == 0) {
            std::iota(visualMap.begin(), visualMap.end(), 0);
        }
    }
    LaidLine line{static_cast<std::uint32_t>(placed.size()), 0, 0, 0};
    std::int32_t pen = 0;
    for (const int offset : visualMap) {
        const std::size_t code = start + static_cast<std::size_t>(offset);
        for (std::uint32_t g = clusterFirst[code]; g < clusterFirst[code] + clusterCount[code]; ++g) {
            const ShapedGlyph& glyph = shaped[g];
            unalignedX.push_back(pen + glyph.offsetX);
            placed.push_back({glyph.face, glyph.index, 0, roundPixels(glyph.offsetY)});
            pen += glyph.advance;
        }
    }
    line.glyphCount = static_cast<std::uint32_t>(placed.size()) - line.firstGlyph;
    line.right = pen;
    laidLines.push_back(line);
}

void ShapedLayout::align() {
    if (alignWidth < 0) {
        alignWidth = widest;
        alignLines(0);
    }
}

void ShapedLayout::alignLines(std::size_t firstLine) {
    for (std::size_t l = firstLine; l < laidLines.size(); ++l) {
        LaidLine& line = laidLines[l];
        const std::int32_t room = alignWidth - line.right;
        // A line wider than the box (one piece that cannot break) starts at its left edge.
        const std::int32_t shift = current.box.align == TextAlign::Left    ? 0
                                   : current.box.align == TextAlign::Right ? room
                                                                           : room / 2;
        line.left = std::max(shift, 0);
        line.right += line.left;
        for (std::uint32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
            placed[g].x = roundPixels(unalignedX[g] + line.left);
        }
    }
}

void ShapedLayout::trim(std::size_t length) {
    const auto fit = [length](auto& array) {
        using Array = std::remove_reference_t<decltype(array)>;
        // Several times what this text needed, and more than a little: give it back.
        if (array.capacity() * sizeof(typename Array::value_type) > (std::size_t{1} << 20) &&
            array.capacity() > 4 * length) {
            Array().swap(array);
        }
    };
    fit(bidiTypes), fit(bracketTypes), fit(levels), fit(lineLevels), fit(visualMap), fit(scripts);
    fit(charFaces), fit(runs), fit(shaped), fit(clusterFirst), fit(clusterCount), fit(pieces);
    fit(unalignedX), fit(placed), fit(laidLines);
    breaks.trim(length);
}

}  // namespace nuv::talmo::opengl::text
