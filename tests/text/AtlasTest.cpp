/*
 * Tests how Text places rasterised glyphs in texture atlases kept per pixel size. Each size has a
 * list of pages, filled left to right in rows as tall as their tallest bitmap, and a new row or
 * page opens when a cell does not fit. Each test loads a font, requests glyphs with loadGlyph and
 * compares the glyphs and atlases records, and the texels read back with readAtlas, against
 * FreeType's own rendering through ReferenceFace. The last two suites check that invalid sizes and
 * missing fonts write one stderr line and throw before any glyph or page exists.
 */
#include "tests/text/TextTest.h"

#include <set>
#include <stdexcept>
#include <string>

namespace {

using nuv::talmo::opengl::object::Glyph;
using nuv::talmo::opengl::object::GlyphAtlas;
using nuv::talmo::opengl::object::Text;
using quillbeck::test::d2codingPath;
using quillbeck::test::dejaVuSansPath;
using quillbeck::test::readAtlas;
using quillbeck::test::ReferenceFace;
using quillbeck::test::ReferenceGlyph;
using quillbeck::test::StderrCapture;
using quillbeck::test::TextTest;

using AtlasTest = TextTest;

constexpr char32_t firstHangulSyllable = 0xAC00;
// Taller than the em: at the largest pixel size its bitmap is taller than a page.
constexpr char32_t boxDrawingsLightVertical = 0x2502;

// Loads distinct characters one by one until one of them starts a new row; returns the
// glyphs of the first row and the one that wrapped.
std::vector<const Glyph*> loadUntilRowWraps(nuv::talmo::opengl::object::Text& text, char32_t first, unsigned size) {
    std::vector<const Glyph*> loaded;
    // The 1000 cap bounds the loop; if no wrap happens by then, the last glyph shares the first
    // one's y.
    for (char32_t code = first; loaded.size() < 1000; ++code) {
        loaded.push_back(&text.loadGlyph(code, size));
        // Every glyph of the first row shares the first glyph's y, so the first different y marks
        // the wrap; that glyph stays as the list's last element.
        if (loaded.back()->y != loaded.front()->y) break;
    }
    return loaded;
}

TEST_F(AtlasTest, EachPixelSizeGetsItsOwnAtlas) {
    text->loadFont(d2codingPath);
    const Glyph& a24 = text->loadGlyph(U'A', 24);
    // atlases is keyed by pixel size and holds a vector of pages per key; the first size-24 glyph
    // creates both the key and its first page.
    ASSERT_EQ(text->atlases.size(), 1u);
    ASSERT_EQ(text->atlases.at(24).size(), 1u);
    const GLuint atlas24 = text->atlases.at(24).front().texture;
    EXPECT_TRUE(glIsTexture(atlas24));
    EXPECT_EQ(a24.texture, atlas24);

    const Glyph& b24 = text->loadGlyph(U'B', 24);
    EXPECT_EQ(text->atlases.at(24).size(), 1u);
    EXPECT_EQ(b24.texture, atlas24);

    const Glyph& a32 = text->loadGlyph(U'A', 32);
    ASSERT_EQ(text->atlases.size(), 2u);
    ASSERT_EQ(text->atlases.at(32).size(), 1u);
    const GLuint atlas32 = text->atlases.at(32).front().texture;
    EXPECT_NE(atlas32, atlas24);
    EXPECT_EQ(a32.texture, atlas32);
    // Size 32's first glyph opens a page of its own, so it takes the top-left cell even though
    // size 24 already used space.
    EXPECT_EQ(a32.x, 0u);
    EXPECT_EQ(a32.y, 0u);
    expectNoGlError();
}

TEST_F(AtlasTest, SameCharacterTwiceIsRasterisedOnce) {
    text->loadFont(d2codingPath);
    const Glyph& first = text->loadGlyph(U'Q', 24);
    const GlyphAtlas& atlas = text->atlases.at(24).back();
    // cursorX is where this page's next cell begins; if it is unchanged after the repeat request,
    // no second cell was taken.
    const unsigned cursorAfterFirst = atlas.cursorX;
    // Another size in between changes the face's size; the cache must not care.
    text->loadGlyph(U'Q', 40);
    const Glyph& second = text->loadGlyph(U'Q', 24);
    // The same address means the cached record itself is returned, not a new one.
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second.x, 0u);
    EXPECT_EQ(second.y, 0u);
    EXPECT_EQ(text->atlases.at(24).back().cursorX, cursorAfterFirst);
    EXPECT_EQ(text->glyphs.at(24).size(), 1u);
}

// Shows the pixel size the face has now: what the last FT_Set_Pixel_Sizes call left.
class FaceSizeText : public Text {
public:
    // y_ppem is the face's current pixels per em, the value the last size call left.
    unsigned faceSize() const { return fonts.mainFace()->size->metrics.y_ppem; }
};

TEST_F(AtlasTest, FaceSizeIsSetOnlyForGlyphsNotCachedYet) {
    FaceSizeText inspected;
    inspected.loadFont(d2codingPath);
    inspected.loadGlyph(U'A', 24);
    inspected.loadGlyph(U'A', 40);
    ASSERT_EQ(inspected.faceSize(), 40u);
    inspected.loadGlyph(U'A', 24);
    EXPECT_EQ(inspected.faceSize(), 40u) << "a cached glyph needs no FreeType call";

    // A glyph not cached yet gets its own size back, whatever the face had.
    const ReferenceFace reference(d2codingPath);
    const Glyph& b = inspected.loadGlyph(U'B', 24);
    EXPECT_EQ(inspected.faceSize(), 24u);
    // Texels that match FreeType's 24-pixel rendering show the size was set back before
    // rasterising, not left at 40.
    EXPECT_EQ(readAtlas(b.texture, b.x, b.y, b.width, b.height), reference.render(U'B', 24).coverage);

    // A new face starts without a size, even when it is the one the old face had last.
    inspected.loadFont(dejaVuSansPath);
    const Glyph& c = inspected.loadGlyph(U'C', 24);
    EXPECT_EQ(inspected.faceSize(), 24u);
    EXPECT_EQ(readAtlas(c.texture, c.x, c.y, c.width, c.height),
              ReferenceFace(dejaVuSansPath).render(U'C', 24).coverage);
    expectNoGlError();
}

TEST_F(AtlasTest, GlyphRecordMatchesFreeType) {
    text->loadFont(d2codingPath);
    const ReferenceFace reference(d2codingPath);
    const ReferenceGlyph expected = reference.render(U'g', 24);
    const Glyph& glyph = text->loadGlyph(U'g', 24);
    EXPECT_EQ(glyph.width, expected.width);
    EXPECT_EQ(glyph.height, expected.rows);
    // cellWidth is the bitmap pitch plus one texel; for an 8-bit grey bitmap whose pitch is 11
    // bytes, the cell is 12 texels wide.
    EXPECT_EQ(glyph.cellWidth, static_cast<unsigned>(expected.pitch) + 1);
    EXPECT_EQ(glyph.bearingX, expected.bearingX);
    EXPECT_EQ(glyph.bearingY, expected.bearingY);
    EXPECT_EQ(glyph.advance, expected.advance);
    EXPECT_EQ(quillbeck::test::readAtlas(glyph.texture, glyph.x, glyph.y, glyph.width, glyph.height),
              expected.coverage);
}

TEST_F(AtlasTest, ConsecutiveGlyphsLieOneCellApart) {
    text->loadFont(d2codingPath);
    const Glyph& a = text->loadGlyph(U'A', 24);
    const Glyph& w = text->loadGlyph(U'W', 24);
    const Glyph& i = text->loadGlyph(U'i', 24);
    EXPECT_EQ(a.cellWidth, a.width + 1);
    // Each cell starts exactly where the previous one ended, with no gap beyond the texel already
    // inside cellWidth.
    EXPECT_EQ(w.x, a.x + a.cellWidth);
    EXPECT_EQ(i.x, w.x + w.cellWidth);
    EXPECT_EQ(w.y, a.y);
    EXPECT_EQ(i.y, a.y);
}

TEST_F(AtlasTest, FullRowWrapsBelowTallestBitmap) {
    text->loadFont(d2codingPath);
    // Mixed punctuation and letters give bitmaps of different heights in the row.
    const std::vector<const Glyph*> loaded = loadUntilRowWraps(*text, U'!', 48);
    ASSERT_GE(loaded.size(), 2u);
    const Glyph& wrapped = *loaded.back();
    const Glyph& lastInRow = *loaded[loaded.size() - 2];
    unsigned tallest = 0;
    std::set<unsigned> heights;
    // The bound i + 1 < size leaves out the glyph that wrapped, so tallest covers only the
    // finished row.
    for (std::size_t i = 0; i + 1 < loaded.size(); ++i) {
        tallest = std::max(tallest, loaded[i]->height);
        heights.insert(loaded[i]->height);
    }
    ASSERT_GT(heights.size(), 1u) << "the row should hold bitmaps of different heights";
    // Placed after the last cell of the row, the wrapped cell would have ended past the page's
    // edge.
    EXPECT_GT(lastInRow.x + lastInRow.cellWidth + wrapped.cellWidth, GlyphAtlas::size);
    EXPECT_EQ(wrapped.x, 0u);
    // The new row starts one tallest bitmap below the first: with a tallest of 40, a row at y 0 is
    // followed by one at y 40.
    EXPECT_EQ(wrapped.y, loaded.front()->y + tallest);
    const GlyphAtlas& atlas = text->atlases.at(48).back();
    // After the wrapped glyph is placed at x 0, the cursor sits just past its cell and rowHeight
    // starts again from its height.
    EXPECT_EQ(atlas.cursorX, wrapped.cellWidth);
    EXPECT_EQ(atlas.cursorY, wrapped.y);
    EXPECT_EQ(atlas.rowHeight, wrapped.height);
}

TEST_F(AtlasTest, CellEndingAtRightEdgeStaysInRow) {
    text->loadFont(dejaVuSansPath);
    const ReferenceFace reference(dejaVuSansPath);
    constexpr unsigned size = 30;
    // Fill the row from a pool of letters until two more cells must close it exactly.
    std::vector<std::pair<char32_t, unsigned>> pool;  // code, cell width
    // Every code in the range whose bitmap has width; blank glyphs would not close a row.
    for (char32_t code = 0x41; code < 0x250; ++code) {
        const ReferenceGlyph glyph = reference.render(code, size);
        if (glyph.width > 0) pool.emplace_back(code, static_cast<unsigned>(glyph.pitch) + 1);
    }
    unsigned widest = 0;
    for (const auto& [code, cell] : pool) widest = std::max(widest, cell);
    const auto cursorX = [&] { return text->atlases.at(size).back().cursorX; };
    std::size_t next = 0;
    text->loadGlyph(pool[next++].first, size);
    while (GlyphAtlas::size - cursorX() >= 2 * widest) text->loadGlyph(pool[next++].first, size);
    const unsigned remaining = GlyphAtlas::size - cursorX();
    const Glyph* closing = nullptr;
    for (std::size_t i = next; i < pool.size() && closing == nullptr; ++i) {
        for (std::size_t j = i + 1; j < pool.size() && closing == nullptr; ++j) {
            // Only a pair summing exactly to the remaining width makes the second cell end on the
            // right edge, the case under test.
            if (pool[i].second + pool[j].second != remaining) continue;
            text->loadGlyph(pool[i].first, size);
            closing = &text->loadGlyph(pool[j].first, size);
        }
    }
    ASSERT_NE(closing, nullptr) << "no two letters close a row of " << remaining << " texels";
    // A cell ending exactly at GlyphAtlas::size counts as fitting, so y stays 0.
    EXPECT_EQ(closing->x + closing->cellWidth, GlyphAtlas::size);
    EXPECT_EQ(closing->y, 0u);
    // U+0410 lies outside the pool's range, so it is not cached yet and needs a new cell, which
    // must start the next row.
    const Glyph& after = text->loadGlyph(U'\u0410', size);
    EXPECT_EQ(after.x, 0u);
    EXPECT_GT(after.y, 0u);
}

TEST_F(AtlasTest, SpaceTakesOneTexelCell) {
    text->loadFont(d2codingPath);
    const ReferenceFace reference(d2codingPath);
    const Glyph& space = text->loadGlyph(U' ', 24);
    const Glyph& next = text->loadGlyph(U'A', 24);
    EXPECT_EQ(space.width, 0u);
    EXPECT_EQ(space.height, 0u);
    // A glyph with no bitmap still takes a one-texel cell, so the next glyph starts one texel to
    // the right.
    EXPECT_EQ(space.cellWidth, 1u);
    EXPECT_EQ(space.advance, reference.render(U' ', 24).advance);
    EXPECT_GT(space.advance, 0u);
    EXPECT_EQ(next.x, space.x + 1);
    expectNoGlError();
}

// A new glyph leaves the unpack alignment at 1 whether it has pixels to upload or not; a
// cached one changes nothing.
TEST_F(AtlasTest, NewGlyphLeavesUnpackAlignmentAtOne) {
    text->loadFont(d2codingPath);
    const auto alignmentAfter = [&](char32_t code) {
        // Setting 4 before each request means a result of 1 can only come from loadGlyph.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        text->loadGlyph(code, 24);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        return alignment;
    };
    EXPECT_EQ(alignmentAfter(U'A'), 1) << "a glyph with pixels";
    EXPECT_EQ(alignmentAfter(U' '), 1) << "a space, its first request";
    // A cached glyph makes no GL call, so the 4 set just before survives.
    EXPECT_EQ(alignmentAfter(U' '), 4) << "the cached space";
    // Restores GL's default of 4 for the rest of the test.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    expectNoGlError();
}

TEST_F(AtlasTest, NegativeBearingsAreKept) {
    text->loadFont(dejaVuSansPath);
    const ReferenceFace reference(dejaVuSansPath);
    // Combining acute reaches left of the pen; combining dot below lies under the baseline.
    const ReferenceGlyph acute = reference.render(U'\u0301', 24);
    const ReferenceGlyph dotBelow = reference.render(U'\u0323', 24);
    ASSERT_LT(acute.bearingX, 0);
    ASSERT_LT(dotBelow.bearingY, 0);
    EXPECT_EQ(text->loadGlyph(U'\u0301', 24).bearingX, acute.bearingX);
    EXPECT_EQ(text->loadGlyph(U'\u0323', 24).bearingY, dotBelow.bearingY);
}

TEST_F(AtlasTest, FullPageOpensAnotherAndKeepsEveryGlyph) {
    text->loadFont(d2codingPath);
    const ReferenceFace reference(d2codingPath);
    constexpr unsigned size = 200;
    std::vector<char32_t> codes;
    // The empty() check guards at(size) before the first glyph; the loop ends once the size has a
    // second page.
    for (char32_t code = firstHangulSyllable; text->atlases.empty() || text->atlases.at(size).size() < 2;
         ++code) {
        ASSERT_LT(codes.size(), 100u) << "the first page never filled";
        text->loadGlyph(code, size);
        codes.push_back(code);
    }
    expectNoGlError();
    const std::vector<GlyphAtlas>& pages = text->atlases.at(size);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].texture, pages[1].texture);
    EXPECT_TRUE(glIsTexture(pages[0].texture));

    // The last code loaded is the one that opened the second page, so it sits at that page's
    // top-left.
    const Glyph& opener = text->glyphs.at(size).at(codes.back());
    EXPECT_EQ(opener.texture, pages[1].texture);
    EXPECT_EQ(opener.x, 0u);
    EXPECT_EQ(opener.y, 0u);
    for (char32_t code : codes) {
        SCOPED_TRACE(static_cast<unsigned>(code));
        const Glyph& glyph = text->glyphs.at(size).at(code);
        // No glyph runs past the bottom of its page; one that did not fit below the last row moved
        // to the new page.
        EXPECT_LE(glyph.y + glyph.height, GlyphAtlas::size);
        EXPECT_EQ(quillbeck::test::readAtlas(glyph.texture, glyph.x, glyph.y, glyph.width, glyph.height),
                  reference.render(code, size).coverage);
    }
}

TEST_F(AtlasTest, GlyphLargerThanPageThrowsAndLeavesNoPage) {
    text->loadFont(d2codingPath);
    constexpr unsigned size = Text::maxPixelSize;
    // Precondition: the glyph is taller than a whole page, so no row or page could hold it.
    ASSERT_GT(ReferenceFace(d2codingPath).render(boxDrawingsLightVertical, size).rows, GlyphAtlas::size);
    StderrCapture capture;
    try {
        text->loadGlyph(boxDrawingsLightVertical, size);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        // 9474 is boxDrawingsLightVertical, 0x2502, written in decimal.
        EXPECT_STREQ(error.what(), "Glyph of char '9474' at size 1024 does not fit in a 1024 x 1024 atlas");
    }
    EXPECT_EQ(capture.text(), "Glyph of char '9474' at size 1024 does not fit in a 1024 x 1024 atlas\n");
    // A failed request leaves no record behind, so a later request for the same glyph is tried
    // anew.
    EXPECT_EQ(text->glyphs.count(size), 0u);
    EXPECT_EQ(text->atlases.count(size), 0u) << "no page for a size whose only glyph did not fit";

    // A glyph that fits opens the size's first page and takes its top-left cell.
    const Glyph& fits = text->loadGlyph(U'.', size);
    ASSERT_EQ(text->atlases.at(size).size(), 1u);
    EXPECT_EQ(fits.texture, text->atlases.at(size).front().texture);
    EXPECT_EQ(fits.x, 0u);
    EXPECT_EQ(fits.y, 0u);
}

struct InvalidSizeCase {
    const char* name;
    unsigned pixelSize;
    const char* line;
};

// Failure messages then show the case's name instead of a byte dump of the struct.
void PrintTo(const InvalidSizeCase& testCase, std::ostream* out) { *out << testCase.name; }

class InvalidPixelSizeTest : public TextTest, public ::testing::WithParamInterface<InvalidSizeCase> {};

TEST_P(InvalidPixelSizeTest, RefusedBeforeAnythingIsMade) {
    text->loadFont(d2codingPath);
    text->setViewport(0, 0, width, height);
    // Both the direct path and the drawText path must refuse the size, and each pass gets its own
    // capture.
    for (const bool throughDrawText : {false, true}) {
        SCOPED_TRACE(throughDrawText ? "drawText" : "loadGlyph");
        StderrCapture capture;
        try {
            if (throughDrawText) {
                text->drawText(u"A", {0.0f, 0.0f}, GetParam().pixelSize, {1.0f, 1.0f, 1.0f, 1.0f});
            } else {
                text->loadGlyph(U'A', GetParam().pixelSize);
            }
            FAIL() << "no exception";
        } catch (const std::runtime_error& error) {
            // what() has no trailing newline while the stderr line has one; appending it lets one
            // expected string serve both.
            EXPECT_EQ(error.what() + std::string("\n"), GetParam().line);
        }
        EXPECT_EQ(capture.text(), GetParam().line);
        // Checked after each pass: neither path may leave a glyph or page behind.
        EXPECT_TRUE(text->glyphs.empty());
        EXPECT_TRUE(text->atlases.empty());
    }
    expectNoGlError();
}

INSTANTIATE_TEST_SUITE_P(
    , InvalidPixelSizeTest,
    ::testing::Values(InvalidSizeCase{"Zero", 0, "Invalid pixel size 0\n"},
                      InvalidSizeCase{"OnePastLargest", Text::maxPixelSize + 1, "Invalid pixel size 1025\n"},
                      InvalidSizeCase{"NegativeWrappedRound", static_cast<unsigned>(-24),
                                      "Invalid pixel size 4294967272\n"},
                      InvalidSizeCase{"FreeTypesLargest", 0xFFFF, "Invalid pixel size 65535\n"}),
    [](const ::testing::TestParamInfo<InvalidSizeCase>& info) { return std::string(info.param.name); });

struct NoFontCase {
    const char* name;
    const char* fontPath;  // null: loadFont is not called
    std::string openMessage;
};

void PrintTo(const NoFontCase& testCase, std::ostream* out) { *out << testCase.name; }

class NoFontTest : public TextTest, public ::testing::WithParamInterface<NoFontCase> {};

TEST_P(NoFontTest, FirstGlyphRequestFailsToSetSize) {
    // The capture starts before loadFont, so the line from a failed open is part of the expected
    // text.
    StderrCapture capture;
    if (GetParam().fontPath != nullptr) text->loadFont(GetParam().fontPath);
    try {
        text->loadGlyph(U'A', 24);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot set char size");
    }
    // Any open failure is printed at loadFont; the size failure follows at the first glyph
    // request.
    EXPECT_EQ(capture.text(), GetParam().openMessage + "Cannot set char size\n");
    EXPECT_TRUE(text->glyphs.empty());
    EXPECT_TRUE(text->atlases.empty());
}

INSTANTIATE_TEST_SUITE_P(
    , NoFontTest,
    ::testing::Values(NoFontCase{"NotLoaded", nullptr, ""},
                      NoFontCase{"MissingFile", "/nonexistent/font.ttf",
                                 "Cannot open font \"/nonexistent/font.ttf\": no such file\n"},
                      NoFontCase{"NotAFont", QUILLBECK_SOURCE_DIR "/CMakeLists.txt",
                                 "Cannot open font \"" QUILLBECK_SOURCE_DIR
                                 "/CMakeLists.txt\": not a font (unknown file format)\n"}),
    [](const ::testing::TestParamInfo<NoFontCase>& info) { return std::string(info.param.name); });

}  // namespace
