// Rasterising glyphs that are not cached yet: printable ASCII and the 2,350 common Hangul
// syllables at 24 px, through a fresh Text against FreeType and texture uploads alone.

#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/SampleText.h"
#include "bench/Samples.h"
#include "opengl/object/Text.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <GL/glew.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::object::Text;

constexpr GLsizei pageSize = 1024;  // texels per side of a glyph page, as in the text atlas

std::vector<char32_t> coldGlyphCodes() {
    std::vector<char32_t> codes;
    for (char16_t code : printableAscii()) codes.push_back(code);
    for (char16_t code : hangulSyllables()) codes.push_back(code);
    return codes;
}

// Per iteration, timed: Text::loadGlyph of every code at 24 px, glFinish. Untimed: a new
// Text with the font loaded before, destroying it after. call_cpu_us is the median CPU time
// of the calling thread in the timed part.
void BM_ColdGlyphsText(benchmark::State& state) {
    const std::vector<char32_t> codes = coldGlyphCodes();
    Samples cpu(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto text = std::make_unique<Text>();
        text->loadFont(fontPath());
        glFinish();
        state.ResumeTiming();

        const double start = threadCpuSeconds();
        for (char32_t code : codes) benchmark::DoNotOptimize(&text->loadGlyph(code, pixelSize));
        glFinish();
        cpu.add(threadCpuSeconds() - start);

        state.PauseTiming();
        text.reset();
        state.ResumeTiming();
    }
    state.counters["call_cpu_us"] = cpu.medianMicroseconds();
    state.counters["glyphs"] = static_cast<double>(codes.size());
}
BENCHMARK(BM_ColdGlyphsText)->Unit(benchmark::kMillisecond);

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

// The baseline. Per iteration, timed: FT_Set_Pixel_Sizes once, then per code FT_Load_Char
// with FT_LOAD_RENDER and the bitmap's upload with glTexSubImage2D (unpack alignment 1, the
// page bound and unbound) into 1024 x 1024 GL_RED pages packed row by row with the text
// atlas's rule (cells one column wider than the pitch, a new page when one is full), pages
// made when needed; glFinish. Untimed: a new FT_Library and face (face 0, Unicode map)
// before, deleting the pages, face and library after. No glyph cache, no metrics kept.
// call_cpu_us as for BM_ColdGlyphsText.
void BM_ColdGlyphsFreeType(benchmark::State& state) {
    const std::vector<char32_t> codes = coldGlyphCodes();
    const std::string path = fontPath().string();
    Samples cpu(state);
    for (auto _ : state) {
        state.PauseTiming();
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
            state.SkipWithError("Cannot open the font");
            FT_Done_FreeType(library);
            break;
        }
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        std::vector<GLuint> pages;
        state.ResumeTiming();

        const double start = threadCpuSeconds();
        FT_Set_Pixel_Sizes(face, 0, pixelSize);
        pages.push_back(createPage());
        GLsizei x = 0;
        GLsizei y = 0;
        GLsizei rowHeight = 0;
        for (char32_t code : codes) {
            FT_Load_Char(face, code, FT_LOAD_RENDER);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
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
        glFinish();
        cpu.add(threadCpuSeconds() - start);

        state.PauseTiming();
        glDeleteTextures(static_cast<GLsizei>(pages.size()), pages.data());
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        state.ResumeTiming();
    }
    state.counters["call_cpu_us"] = cpu.medianMicroseconds();
    state.counters["glyphs"] = static_cast<double>(codes.size());
}
BENCHMARK(BM_ColdGlyphsFreeType)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace quillbeck::bench
