// Rasterising glyphs that are not cached yet: printable ASCII and the 2,350 common Hangul
// syllables at 24 px, through a fresh Text against FreeType and texture uploads alone, and
// as the first drawText of one string of them against FreeType rendering them into memory.

#include "bench/Clocks.h"
#include "bench/GlyphsIntoMemory.h"
#include "bench/Harness.h"
#include "bench/Pairing.h"
#include "bench/SampleText.h"
#include "bench/TextFrames.h"
#include "opengl/object/Text.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::object::Text;

constexpr GLsizei pageSize = 1024;  // texels per side of a glyph page, as in the text atlas

// The baselines' own FreeType: a new FT_Library and the font's face 0 on its Unicode map,
// both released at the end of the scope.
class BareFace {
public:
    BareFace() {
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, fontPath().string().c_str(), 0, &opened) != 0) {
            FT_Done_FreeType(library);
            throw std::runtime_error("FreeType cannot open the font");
        }
        FT_Select_Charmap(opened, FT_ENCODING_UNICODE);
    }
    ~BareFace() {
        FT_Done_Face(opened);
        FT_Done_FreeType(library);
    }
    BareFace(const BareFace&) = delete;
    BareFace& operator=(const BareFace&) = delete;

    FT_Face face() const { return opened; }

private:
    FT_Library library = nullptr;
    FT_Face opened = nullptr;
};

std::vector<char32_t> coldGlyphCodes() {
    std::vector<char32_t> codes;
    for (char16_t code : printableAscii()) codes.push_back(code);
    for (char16_t code : hangulSyllables()) codes.push_back(code);
    return codes;
}

// Text::loadGlyph of every code at 24 px, then glFinish; a new Text with the font loaded is
// made before and destroyed after, outside the measured time.
Cost loadThroughText(const std::vector<char32_t>& codes) {
    auto text = std::make_unique<Text>();
    text->loadFont(fontPath());
    glFinish();

    Cost cost;
    const double frameStart = wallSeconds();
    const double cpuStart = threadCpuSeconds();
    for (char32_t code : codes) benchmark::DoNotOptimize(&text->loadGlyph(code, pixelSize));
    glFinish();
    cost.cpu = threadCpuSeconds() - cpuStart;
    cost.frame = wallSeconds() - frameStart;
    return cost;
}

// A single-channel page with storage only, made as the text atlas makes its pages.
GLuint createPage() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, pageSize, pageSize, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// The bitmap of the face's glyph slot into the pages, packed row by row with the text
// atlas's rule: cells one column wider than the pitch, a new page when one is full.
class PagePacker {
public:
    PagePacker() { pages.push_back(createPage()); }
    ~PagePacker() { glDeleteTextures(static_cast<GLsizei>(pages.size()), pages.data()); }
    PagePacker(const PagePacker&) = delete;
    PagePacker& operator=(const PagePacker&) = delete;

    void upload(const FT_Bitmap& bitmap) {
        const auto width = static_cast<GLsizei>(bitmap.width);
        const auto height = static_cast<GLsizei>(bitmap.rows);
        const GLsizei cellWidth = bitmap.pitch + 1;
        if (x + cellWidth > pageSize) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        if (y + height > pageSize) {
            pages.push_back(createPage());
            x = 0;
            y = 0;
            rowHeight = 0;
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, pages.back());
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_UNSIGNED_BYTE, bitmap.buffer);
        glBindTexture(GL_TEXTURE_2D, 0);
        x += cellWidth;
        rowHeight = std::max(rowHeight, height);
    }

private:
    std::vector<GLuint> pages;
    GLsizei x = 0;          // left of the next cell, texels
    GLsizei y = 0;          // top of the current row, texels
    GLsizei rowHeight = 0;  // tallest bitmap of the current row, texels
};

// The baseline: FT_Set_Pixel_Sizes once, then per code FT_Load_Char with FT_LOAD_RENDER and
// the bitmap's upload with glTexSubImage2D (unpack alignment 1, the page bound and unbound)
// into pages made when needed (PagePacker); glFinish. No glyph cache and no metrics kept.
// A new FT_Library and face (face 0, Unicode map) are made before and destroyed after,
// outside the measured time, as are the pages.
Cost loadThroughFreeType(const std::vector<char32_t>& codes) {
    const BareFace bare;
    const FT_Face face = bare.face();

    Cost cost;
    {
        const double frameStart = wallSeconds();
        const double cpuStart = threadCpuSeconds();
        FT_Set_Pixel_Sizes(face, 0, pixelSize);
        PagePacker pages;
        for (char32_t code : codes) {
            FT_Load_Char(face, code, FT_LOAD_RENDER);
            pages.upload(face->glyph->bitmap);
        }
        glFinish();
        cost.cpu = threadCpuSeconds() - cpuStart;
        cost.frame = wallSeconds() - frameStart;
    }
    return cost;
}

// Subject: loadThroughText. Baseline: loadThroughFreeType. See PairedCosts for the counters;
// frame_us is the wall-clock time of the measured part.
void BM_ColdGlyphsVsFreeType(benchmark::State& state) {
    const std::vector<char32_t> codes = coldGlyphCodes();
    comparePairs(
        state, [&codes] { return loadThroughText(codes); }, [&codes] { return loadThroughFreeType(codes); });
    state.counters["glyphs"] = static_cast<double>(codes.size());
}
BENCHMARK(BM_ColdGlyphsVsFreeType)->UseRealTime()->Unit(benchmark::kMillisecond);

// The codes as one UTF-16 string, a line feed after every `perLine` of them, so that the
// text runs down the window as a paragraph would.
std::u16string coldGlyphText(const std::vector<char32_t>& codes) {
    constexpr std::size_t perLine = 50;
    std::u16string text;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i != 0 && i % perLine == 0) text.push_back(u'\n');
        text.push_back(static_cast<char16_t>(codes[i]));  // all in the Basic Multilingual Plane
    }
    return text;
}

// Text::drawText of `text` into a new Text (font loaded, viewport of the window's size,
// made before and destroyed after, outside the measured time), then glFinish.
Cost firstDrawText(const std::u16string& text) {
    const std::unique_ptr<Text> overlay = makeText();
    glFinish();
    Cost cost;
    const double frameStart = wallSeconds();
    const double cpuStart = threadCpuSeconds();
    benchmark::DoNotOptimize(overlay->drawText(text, textPen, pixelSize, textColor));
    glFinish();
    cost.cpu = threadCpuSeconds() - cpuStart;
    cost.frame = wallSeconds() - frameStart;
    return cost;
}

// The baseline: renderGlyphsIntoMemory of the codes. A new FT_Library and face are made
// before and destroyed after, outside the measured time.
Cost renderIntoMemory(const std::vector<char32_t>& codes) {
    const BareFace bare;
    Cost cost;
    const double frameStart = wallSeconds();
    const double cpuStart = threadCpuSeconds();
    renderGlyphsIntoMemory(bare.face(), pixelSize, codes);
    cost.cpu = threadCpuSeconds() - cpuStart;
    cost.frame = wallSeconds() - frameStart;
    return cost;
}

// Subject: firstDrawText of the cold glyph string. Baseline: renderIntoMemory of the same
// codes. See PairedCosts for the counters.
void BM_FirstDrawTextVsFreeType(benchmark::State& state) {
    const std::vector<char32_t> codes = coldGlyphCodes();
    const std::u16string text = coldGlyphText(codes);
    comparePairs(
        state, [&text] { return firstDrawText(text); }, [&codes] { return renderIntoMemory(codes); });
    state.counters["glyphs"] = static_cast<double>(codes.size());
}
BENCHMARK(BM_FirstDrawTextVsFreeType)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace quillbeck::bench
