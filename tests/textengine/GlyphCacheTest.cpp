// The glyph cache without GL: records and pages in memory, FreeType's bitmaps in them, pages
// named by the renderer, and the list of pages changed since the renderer last looked.

#include "opengl/text/GlyphCache.h"
#include "tests/textengine/EngineTest.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using nuv::talmo::opengl::text::FontSet;
using nuv::talmo::opengl::text::Glyph;
using nuv::talmo::opengl::text::GlyphCache;
using nuv::talmo::opengl::text::GlyphPage;
using quillbeck::test::engineD2codingPath;
using quillbeck::test::engineDejaVuSansPath;
using quillbeck::test::MessageCapture;
using quillbeck::test::renderWithFreeType;

// U+AC00 begins a long run of Hangul syllables, so stepping up from it yields many distinct glyphs
// to fill pages.
constexpr char32_t firstHangulSyllable = 0xAC00;

// The glyph's texels as its page holds them, top row first.
std::vector<unsigned char> pageTexels(const GlyphCache& cache, unsigned size, const Glyph& glyph) {
    // The page is found by its name among the pages of that size. If none matches, the result is
    // empty, so a comparison fails instead of reading a wrong page.
    for (const auto& page : cache.pages().at(size)) {
        if (page->name() != glyph.texture) continue;
        std::vector<unsigned char> texels;
        for (unsigned y = 0; y < glyph.height; ++y) {
            for (unsigned x = 0; x < glyph.width; ++x) texels.push_back(page->at(glyph.x + x, glyph.y + y));
        }
        return texels;
    }
    return {};
}

class GlyphCacheTest : public ::testing::Test {
protected:
    // A missing font ends the test here, before the cache is used.
    void SetUp() override { ASSERT_TRUE(fonts.openMain(engineD2codingPath)); }

    FontSet fonts;
    // Declared after fonts, so fonts is already constructed when the cache takes it.
    GlyphCache cache{fonts};
};

// Each glyph is compared with a separate FreeType render at the same size. Its cell is one texel
// wider than its bitmap, which leaves a free column before the next cell.
TEST_F(GlyphCacheTest, RecordAndTexelsAreFreeTypes) {
    for (const char32_t code : {U'g', U'A', firstHangulSyllable}) {
        const Glyph& glyph = cache.load(code, 24);
        const auto expected = renderWithFreeType(engineD2codingPath, code, 24);
        EXPECT_EQ(glyph.width, expected.width);
        EXPECT_EQ(glyph.height, expected.rows);
        EXPECT_EQ(glyph.cellWidth, expected.width + 1);
        EXPECT_EQ(glyph.bearingX, expected.bearingX);
        EXPECT_EQ(glyph.bearingY, expected.bearingY);
        EXPECT_EQ(glyph.advance, expected.advance);
        EXPECT_EQ(pageTexels(cache, 24, glyph), expected.coverage) << static_cast<unsigned>(code);
    }
}

// Loading 'Q' at 40 in between changes the shared face's size. The second load at 24 must still
// hit the cache: same record, no new cell (cursor unmoved) and one glyph for that size.
TEST_F(GlyphCacheTest, SameGlyphTwiceIsOneRecordAndOneCell) {
    const Glyph& first = cache.load(U'Q', 24);
    const std::uint32_t cursor = cache.pages().at(24).back()->cursorX();
    cache.load(U'Q', 40);  // another size between: the face's size changes
    const Glyph& second = cache.load(U'Q', 24);
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(cache.pages().at(24).back()->cursorX(), cursor);
    EXPECT_EQ(cache.glyphs().at(24).size(), 1u);
}

// The namer is called once per opened page with its size and index. It returns 100 plus the number
// of calls, so pages are named 101, 102, 103 in opening order. The first size-32 glyph lands at
// its own page's origin.
TEST_F(GlyphCacheTest, EachSizeGetsItsOwnPagesNamedByTheRenderer) {
    std::vector<std::pair<unsigned, std::size_t>> opened;
    cache.setPageNamer([&opened](unsigned size, std::size_t index) {
        opened.emplace_back(size, index);
        return static_cast<std::uint32_t>(100 + opened.size());
    });
    const Glyph& a24 = cache.load(U'A', 24);
    const Glyph& b24 = cache.load(U'B', 24);
    const Glyph& a32 = cache.load(U'A', 32);
    EXPECT_EQ(opened, (std::vector<std::pair<unsigned, std::size_t>>{{24, 0}, {32, 0}}));
    EXPECT_EQ(a24.texture, 101u);
    EXPECT_EQ(b24.texture, 101u);
    EXPECT_EQ(a32.texture, 102u);
    EXPECT_EQ(a32.x, 0u);
    EXPECT_EQ(a32.y, 0u);

    // Filling a size opens its next page, named in turn, and older pages stay.
    for (char32_t code = firstHangulSyllable; cache.pages().at(32).size() < 2; ++code) cache.load(code, 32);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened.back(), (std::pair<unsigned, std::size_t>{32, 1}));
    EXPECT_EQ(cache.pages().at(32)[1]->index(), 1u);
    EXPECT_EQ(cache.load(U'A', 32).texture, 102u) << "a glyph stays on its page";
}

// 'A' and 'B' share the size-24 page and 'C' opens one at 40. The list holds each written page
// once, in the order first written. The space reserves a cell but writes no texels, so the
// rectangle ends at B's right edge.
TEST_F(GlyphCacheTest, ChangedPagesListEachWrittenPageOnceWithItsRectangle) {
    EXPECT_TRUE(cache.changedPages().empty());
    const Glyph& a = cache.load(U'A', 24);
    const Glyph& b = cache.load(U'B', 24);
    cache.load(U' ', 24);  // no bitmap, but the page's cursor moves
    const Glyph& c = cache.load(U'C', 40);
    ASSERT_EQ(cache.changedPages().size(), 2u);
    const GlyphPage& page24 = *cache.changedPages()[0];
    EXPECT_EQ(page24.pixelSize(), 24u);
    EXPECT_EQ(page24.changed().left, 0);
    EXPECT_EQ(page24.changed().top, static_cast<int>(std::min(a.y, b.y)));
    EXPECT_EQ(page24.changed().right, static_cast<int>(b.x + b.width));
    EXPECT_EQ(page24.changed().bottom, static_cast<int>(std::max(a.y + a.height, b.y + b.height)));
    EXPECT_EQ(cache.changedPages()[1]->changed().right, static_cast<int>(c.width));

    // Taking the changes empties the list and each page's rectangle. page24 is still usable
    // afterwards, so the page outlives the list entry.
    cache.takeChangedPages();
    EXPECT_TRUE(cache.changedPages().empty());
    EXPECT_TRUE(page24.changed().empty());
    cache.load(U'A', 24);
    EXPECT_TRUE(cache.changedPages().empty()) << "a cached glyph changes no page";
}

// After clear(), 'A' is placed again at x 0 on a new page, and that page is listed as changed.
TEST_F(GlyphCacheTest, ClearForgetsGlyphsPagesAndChanges) {
    cache.load(U'A', 24);
    cache.clear();
    EXPECT_TRUE(cache.glyphs().empty());
    EXPECT_TRUE(cache.pages().empty());
    EXPECT_TRUE(cache.changedPages().empty());
    const Glyph& again = cache.load(U'A', 24);
    EXPECT_EQ(again.x, 0u);
    EXPECT_EQ(cache.changedPages().size(), 1u);
}

// U+2502 at the largest size has a bitmap taller than a page; the message gives its code point in
// decimal, 9474. Each refusal reports one line equal to the exception's text and adds no record
// and no written page. At most, an empty page list under some size is left behind.
TEST_F(GlyphCacheTest, RefusedRequestsCacheNothing) {
    constexpr char32_t boxDrawingsLightVertical = 0x2502;  // taller than the em
    struct Refusal {
        char32_t code;
        unsigned size;
        const char* line;  // reported, and the exception's message
    };
    const Refusal refusals[] = {
        {U'A', 0, "Invalid pixel size 0"},
        {U'A', FontSet::maxPixelSize + 1, "Invalid pixel size 1025"},
        {boxDrawingsLightVertical, FontSet::maxPixelSize,
         "Glyph of char '9474' at size 1024 does not fit in a 1024 x 1024 atlas"},
    };
    for (const Refusal& refusal : refusals) {
        MessageCapture messages;
        try {
            cache.load(refusal.code, refusal.size);
            ADD_FAILURE() << refusal.line << ": no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), refusal.line);
        }
        EXPECT_EQ(messages.lines(), std::vector<std::string>{refusal.line});
        EXPECT_TRUE(cache.glyphs().empty()) << refusal.line;
        EXPECT_TRUE(cache.pages().empty() || cache.pages().begin()->second.empty()) << refusal.line;
        EXPECT_TRUE(cache.changedPages().empty()) << refusal.line;
    }
}

// The main face lacks the trigram, so it is rasterised by DejaVu Sans, matches that font's own
// render, and shares the size-24 page with 'A'.
TEST(GlyphCacheFallbackTest, FallbackGlyphIsRasterisedByTheFallbackIntoTheSamePages) {
    constexpr char32_t trigramForHeaven = 0x2630;
    FontSet fonts;
    ASSERT_TRUE(fonts.openMain(engineD2codingPath));
    ASSERT_TRUE(fonts.addFallback(engineDejaVuSansPath));
    GlyphCache cache(fonts);
    const Glyph& a = cache.load(U'A', 24);
    const Glyph& trigram = cache.load(trigramForHeaven, 24);
    EXPECT_EQ(trigram.texture, a.texture);
    const auto expected = renderWithFreeType(engineDejaVuSansPath, trigramForHeaven, 24);
    EXPECT_EQ(trigram.advance, expected.advance);
    EXPECT_EQ(pageTexels(cache, 24, trigram), expected.coverage);
}

}  // namespace
